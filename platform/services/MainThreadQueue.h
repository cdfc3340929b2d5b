#pragma once
// Work handed to the game thread from other threads (network callbacks).
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
 public:
  // Any thread.
  void Post(std::function<void()> job);
  // Called (on the posting thread) after each Post: the game thread may be waiting for events.
  void SetWake(std::function<void()> wake);

  // The game thread: runs, in order, what was posted before this call; work posted meanwhile
  // waits for the next call. A job that throws is logged and the others still run.
  void Drain();

 private:
  std::mutex mutex;
  std::vector<std::function<void()>> pending;
  std::function<void()> wake;
};

}  // namespace engine
