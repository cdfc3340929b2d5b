#pragma once
// Time spent inside b2World::Step, for benchmarks that drive whole engine frames and need to
// tell Box2D's share of a frame from the engine's own.
//
// The benchmark program defines b2World::Step itself (Box2DStepClock.cpp): the engine's calls
// bind to that definition, which times the call and hands it on to libbox2d's. While the clock
// is not counting, the call is only handed on.
namespace bench {

struct Box2DStepTotals {
  double seconds = 0;     // wall time inside b2World::Step
  double toiSeconds = 0;  // of which in the continuous (time of impact) solve, as Box2D's profile has it
  long steps = 0;
};

class Box2DStepClock {
 public:
  static void SetCounting(bool counting);
  static Box2DStepTotals Totals();
  static void Reset();
};

}  // namespace bench
