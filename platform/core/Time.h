#pragma once
// Game time. The engine advances it once per frame; tests advance it by hand.

namespace engine {

class Time {
 public:
  static float deltaTime();          // scaled time of this frame, seconds
  static float unscaledDeltaTime();
  static float time();               // scaled seconds since the clock started
  static double preciseTime();       // the same, kept in double so long runs do not drift
  static float timeScale();
  static void SetTimeScale(float scale);
  static unsigned long long frameCount();

  // Called by the frame loop only.
  static void BeginFrame(float unscaledDelta);
  static void Reset();
};

}  // namespace engine
