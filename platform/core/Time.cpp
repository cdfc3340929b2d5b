#include "platform/core/Time.h"

namespace engine {
namespace {
double now = 0;
float delta = 0, unscaledDelta = 0, scale = 1;
unsigned long long frames = 0;
}  // namespace

float Time::deltaTime() { return delta; }
float Time::unscaledDeltaTime() { return unscaledDelta; }
float Time::time() { return static_cast<float>(now); }
double Time::preciseTime() { return now; }
float Time::timeScale() { return scale; }
void Time::SetTimeScale(float s) { scale = s < 0 ? 0 : s; }
unsigned long long Time::frameCount() { return frames; }

void Time::BeginFrame(float unscaled) {
  unscaledDelta = unscaled;
  delta = unscaled * scale;
  now += delta;
  ++frames;
}

void Time::Reset() {
  now = 0;
  delta = unscaledDelta = 0;
  scale = 1;
  frames = 0;
}

}  // namespace engine
