/*
 * Checks the queue that carries work from other threads to the one that calls Drain. Post only
 * stores a job; Drain runs the jobs that were waiting when it began, in the order posted and on
 * the calling thread. A job posted during a drain runs in the next one, and a job that throws is
 * logged without stopping those behind it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/Log.h"
#include "platform/services/MainThreadQueue.h"

namespace engine {
namespace {

TEST(MainThreadQueue, RunsJobsInTheOrderPosted) {
  MainThreadQueue queue;
  std::vector<int> ran;
  for (int i = 0; i < 100; ++i) queue.Post([&ran, i] { ran.push_back(i); });
  EXPECT_TRUE(ran.empty()) << "nothing runs before Drain";
  queue.Drain();
  std::vector<int> expected;
  for (int i = 0; i < 100; ++i) expected.push_back(i);
  EXPECT_EQ(ran, expected);
  queue.Drain();
  EXPECT_EQ(ran.size(), 100u) << "a job runs once";
}

TEST(MainThreadQueue, JobsFromManyThreadsRunOnceEachOnTheDrainingThread) {
  constexpr int kThreads = 8;
  constexpr int kJobs = 2000;
  MainThreadQueue queue;
  // Only the draining thread touches these, so a job run elsewhere shows up as a wrong thread id.
  std::vector<int> runs(kThreads * kJobs, 0);
  // Holds the last job number seen from each poster; -1 lets job 0 pass, as it expects 0 - 1.
  std::vector<int> lastSeen(kThreads, -1);
  bool inOrder = true;
  bool onDrainingThread = true;
  const auto drainer = std::this_thread::get_id();

  std::atomic<int> finished{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int j = 0; j < kJobs; ++j) {
        queue.Post([&, t, j] {
          onDrainingThread = onDrainingThread && std::this_thread::get_id() == drainer;
          ++runs[t * kJobs + j];
          inOrder = inOrder && lastSeen[t] == j - 1;
          lastSeen[t] = j;
        });
      }
      ++finished;
    });
  }
  // Drain while the others post, as the game loop does.
  while (finished < kThreads) queue.Drain();
  for (auto& p : posters) p.join();
  // A poster can add its last jobs and count itself finished after the loop's last Drain, so one
  // more is needed once all have joined.
  queue.Drain();

  EXPECT_TRUE(onDrainingThread);
  EXPECT_TRUE(inOrder) << "each thread's jobs keep their order";
  for (int i = 0; i < kThreads * kJobs; ++i) ASSERT_EQ(runs[i], 1) << "job " << i;
}

TEST(MainThreadQueue, JobPostedWhileDrainingWaitsForTheNextDrain) {
  MainThreadQueue queue;
  std::vector<std::string> ran;
  queue.Post([&] {
    ran.push_back("first");
    queue.Post([&] { ran.push_back("posted by first"); });
  });
  queue.Post([&] { ran.push_back("second"); });
  queue.Drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  queue.Drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "posted by first"}));
}

TEST(MainThreadQueue, JobThatPostsItselfDoesNotHoldUpTheFrame) {
  MainThreadQueue queue;
  int runs = 0;
  // Draining until the queue is empty would never return here; each frame runs the job once and
  // leaves the next one waiting.
  std::function<void()> again = [&] {
    ++runs;
    queue.Post(again);
  };
  queue.Post(again);
  for (int frame = 1; frame <= 3; ++frame) {
    queue.Drain();
    EXPECT_EQ(runs, frame);
  }
}

TEST(MainThreadQueue, ThrowingJobIsLoggedAndTheOthersStillRun) {
  // The log is static, so errors left by earlier tests would spoil the count of 2 below.
  Log::Clear();
  MainThreadQueue queue;
  std::vector<int> ran;
  queue.Post([&] { ran.push_back(1); });
  queue.Post([] { throw std::runtime_error("listener failed: 42"); });
  queue.Post([&] { ran.push_back(2); });
  // An int is no std::exception, so a handler for that type alone would let it escape from Drain.
  queue.Post([] { throw 7; });
  queue.Post([&] { ran.push_back(3); });
  queue.Drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(Log::Contains("listener failed: 42", Log::Level::Error));
  size_t errors = 0;
  for (const auto& e : Log::Entries()) errors += e.level == Log::Level::Error;
  EXPECT_EQ(errors, 2u) << "the job that threw a non-exception is logged too";
}

}  // namespace
}  // namespace engine
