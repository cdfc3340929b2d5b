#pragma once
// The game thread as the database client's tests play it: the test's own thread drains the
// queue, as each frame does, until what it waits for has happened.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/services/MainThreadQueue.h"

namespace fake {

class GameThreadLoop {
 public:
  engine::MainThreadQueue queue;
  const std::thread::id id = std::this_thread::get_id();

  // True when `done` held before the deadline.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
      queue.Drain();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  bool OnThisThread() const { return std::this_thread::get_id() == id; }
};

}  // namespace fake
