// The database's configuration check: which base addresses can be used, reported off the
// calling thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/net/RealtimeDatabase.h"

namespace engine::net {
namespace {

struct Outcome {
  DependencyStatus status;
  std::thread::id thread;
};

std::optional<Outcome> Check(const std::string& base) {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<Outcome> outcome;
  CheckAndFixDependenciesAsync(base, [&](DependencyStatus status) {
    std::lock_guard lock(mutex);
    outcome = Outcome{status, std::this_thread::get_id()};
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  done.wait_for(lock, std::chrono::seconds(15), [&] { return outcome.has_value(); });
  return outcome;
}

TEST(DependencyCheck, ReportsWhetherTheBaseAddressCanBeUsed) {
  using S = DependencyStatus;
  const std::pair<std::string, S> cases[] = {
      {"https://ballgame-default-rtdb.firebaseio.com/", S::Available},
      {"http://127.0.0.1:8080/", S::Available},
      {"HTTPS://Example.com/db/", S::Available},
      {"http://[::1]:9000/", S::Available},
      {"", S::UnavailableMissing},
      {"https://example.com", S::UnavailableInvalid},
      {"https://example.com/db", S::UnavailableInvalid},
      {"ftp://example.com/", S::UnavailableInvalid},
      {"file:///tmp/", S::UnavailableInvalid},
      {"example.com/", S::UnavailableInvalid},
      {"https:///", S::UnavailableInvalid},
      {"https://user:pass@example.com/", S::UnavailableInvalid},
      {"https://user@example.com/", S::UnavailableInvalid},
      {"https://example.com/?auth=x/", S::UnavailableInvalid},
      {"https://example.com/#x/", S::UnavailableInvalid},
      {"https://exa mple.com/", S::UnavailableInvalid},
      {" https://example.com/", S::UnavailableInvalid},
      {"https://example.com/\n/", S::UnavailableInvalid},
      {"https://example.com/" + std::string(3000, 'a') + "/", S::UnavailableInvalid},
      {"http://[::1/", S::UnavailableInvalid},
  };
  for (const auto& [base, expected] : cases) {
    const auto outcome = Check(base);
    ASSERT_TRUE(outcome) << base;
    EXPECT_EQ(outcome->status, expected) << base << ": " << DependencyStatusName(outcome->status);
    EXPECT_NE(outcome->thread, std::this_thread::get_id()) << "reported on a worker thread";
  }
}

TEST(DependencyCheck, NamesEachStatus) {
  EXPECT_STREQ(DependencyStatusName(DependencyStatus::Available), "Available");
  EXPECT_STREQ(DependencyStatusName(DependencyStatus::UnavailableMissing), "UnavailableMissing");
  EXPECT_STREQ(DependencyStatusName(DependencyStatus::UnavailableInvalid), "UnavailableInvalid");
}

}  // namespace
}  // namespace engine::net
