#include "platform/scene/Routine.h"

#include <limits>

#include "platform/core/Time.h"

namespace engine {

void Routine::Resume() {
  if (Done()) return;
  handle_.resume();
  if (auto error = std::exchange(handle_.promise().error, nullptr)) std::rethrow_exception(error);
}

bool Routine::Due(double now, unsigned long long frame) const {
  if (Done()) return false;
  const auto& p = handle_.promise();
  // The small slack keeps accumulated frame times from missing a wait by a rounding error.
  return frame > p.suspendedFrame && now + 1e-6 >= p.resumeAt;
}

double Routine::ResumeAt() const {
  return Done() ? std::numeric_limits<double>::infinity() : handle_.promise().resumeAt;
}

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
  h.promise().resumeAt = Time::preciseTime() + seconds;
  h.promise().suspendedFrame = Time::frameCount();
}

}  // namespace engine
