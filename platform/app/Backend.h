#pragma once
// What the frame loop needs of a platform: a surface size, events, drawing, a clock.
#include <string>

namespace engine {

class InputState;
class Scene;

// Application events a backend reports besides input.
struct AppEvents {
  bool quit = false;
  int focusChanged = -1;  // -1 nothing, 0 lost, 1 gained
  int pauseChanged = -1;  // -1 nothing, 0 resumed, 1 paused
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
  // Moves pending platform events into `input` and `events`.
  virtual void PollEvents(InputState& input, AppEvents& events) = 0;
  // Shows the scene as it stands at the end of the frame, if its picture differs from the one
  // on show; whether it was shown.
  virtual bool Present(Scene& scene) = 0;
  // Real seconds since some fixed start, for the real-time loop.
  virtual double Seconds() const = 0;
  // The real-time loop's pause between frames: `seconds` at most; with `untilEvent`, less when
  // an event (input, a window change, a Wake) arrives first.
  virtual void Wait(double /*seconds*/, bool /*untilEvent*/) {}
  // Any thread: ends a Wait that waits for an event.
  virtual void Wake() {}
};

}  // namespace engine
