/*
 * Defines b2World::Step in the program so that calls arrive here, then passes them on to
 * libbox2d's own Step. While counting is on, it also adds each step's time to totals.
 */
#include "bench/Box2DStepClock.h"

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <box2d/box2d.h>

namespace {
bool counting = false;
bench::Box2DStepTotals totals;

using StepFunction = void (*)(b2World*, float, int32, int32);

// libbox2d's own b2World::Step: a member function takes its object as the first argument.
StepFunction BoxStep() {
  // Looked up once. RTLD_NEXT skips this program's own definition, which would otherwise call
  // itself without end.
  static const StepFunction step = [] {
    void* found = dlsym(RTLD_NEXT, "_ZN7b2World4StepEfii");
    if (!found) {
      std::fprintf(stderr, "b2World::Step is not in the loaded libbox2d: %s\n", dlerror());
      std::abort();
    }
    return reinterpret_cast<StepFunction>(found);
  }();
  return step;
}
}  // namespace

void b2World::Step(float timeStep, int32 velocityIterations, int32 positionIterations) {
  if (!counting) return BoxStep()(this, timeStep, velocityIterations, positionIterations);
  const auto start = std::chrono::steady_clock::now();
  BoxStep()(this, timeStep, velocityIterations, positionIterations);
  totals.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The profile describes the step just finished, in milliseconds.
  totals.toiSeconds += GetProfile().solveTOI / 1000.0;
  ++totals.steps;
}

namespace bench {

// Switching keeps the totals; only Reset clears them.
void Box2DStepClock::SetCounting(bool on) { counting = on; }
Box2DStepTotals Box2DStepClock::Totals() { return totals; }
void Box2DStepClock::Reset() { totals = {}; }

}  // namespace bench
