#pragma once
// Timed routines as C++20 coroutines. A routine is written as a member function returning
// `Routine` that `co_await`s WaitForSeconds; it is started by name on a component, its first
// step runs inside the starting call, and the scene resumes it in the frame its wait runs out.
#include <coroutine>
#include <exception>
#include <utility>

namespace engine {

class Routine {
 public:
  struct promise_type {
    double resumeAt = 0;                  // game time at which the routine continues
    unsigned long long suspendedFrame = 0;  // a routine never resumes in the frame it waited in
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }
  // Runs the routine up to its next wait; rethrows what its step threw.
  void Resume();
  bool Due(double now, unsigned long long frame) const;
  // The game time its wait runs out (a wait of one frame: the time it began); infinity when done.
  double ResumeAt() const;
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

// Waits the given seconds of game time (scaled by the time scale). Zero waits one frame.
struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct NextFrame : WaitForSeconds {
  NextFrame() : WaitForSeconds{0} {}
};

}  // namespace engine
