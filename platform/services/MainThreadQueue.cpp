#include "platform/services/MainThreadQueue.h"

#include <exception>
#include <utility>

#include "platform/core/Log.h"

namespace engine {

void MainThreadQueue::Post(std::function<void()> job) {
  std::lock_guard lock(mutex);
  pending.push_back(std::move(job));
  if (wake) wake();
}

void MainThreadQueue::SetWake(std::function<void()> call) {
  std::lock_guard lock(mutex);
  wake = std::move(call);
}

void MainThreadQueue::Drain() {
  std::vector<std::function<void()>> jobs;
  {
    // Jobs run unlocked so that they, and other threads, can post meanwhile.
    std::lock_guard lock(mutex);
    jobs.swap(pending);
  }
  for (auto& job : jobs) {
    try {
      job();
    } catch (const std::exception& e) {
      Log::Error(e.what());
    } catch (...) {
      Log::Error("a job handed to the game thread threw something that is not an exception");
    }
  }
}

}  // namespace engine
