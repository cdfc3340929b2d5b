#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Time.h"
#include "platform/scene/Scene.h"
#include "tests/support/HeadlessEngine.h"

using namespace engine;

namespace {
class Clock : public Behaviour<Clock> {
 public:
  std::vector<float> ticks;  // game time of every step
  int afterStop = 0;

  Routine Every(float seconds) {
    for (;;) {
      ticks.push_back(Time::time());
      co_await WaitForSeconds{seconds};
    }
  }
  Routine StopsItself() {
    ticks.push_back(Time::time());
    StopRoutine("Self");
    ++afterStop;  // the rest of the step still runs
    co_await WaitForSeconds{0};
    ++afterStop;  // never reached
  }
  Routine Throws() {
    co_await WaitForSeconds{0.1f};
    throw std::runtime_error("broken step");
  }
};

class RoutineTest : public HeadlessEngineTest {
 protected:
  GameObjectPtr object = GameObject::Create("Clock");
  Clock* clock = object->AddComponent<Clock>();
};
}  // namespace

TEST_F(RoutineTest, FirstStepRunsInsideTheStartingCall) {
  clock->StartRoutine("Tick", clock->Every(0.5f));
  ASSERT_EQ(clock->ticks.size(), 1u);
  EXPECT_EQ(clock->ticks[0], 0.0f);
}

TEST_F(RoutineTest, WaitsRunOutInGameTime) {
  clock->StartRoutine("Tick", clock->Every(0.25f));
  Frames(75);  // 1.25 s at 60 frames a second
  EXPECT_EQ(clock->ticks.size(), 6u);
  for (size_t i = 0; i < clock->ticks.size(); ++i) EXPECT_NEAR(clock->ticks[i], 0.25f * i, 1e-4f);
}

TEST_F(RoutineTest, TimeScaleStretchesWaits) {
  Time::SetTimeScale(0.5f);
  clock->StartRoutine("Tick", clock->Every(0.5f));
  Frames(60);  // one real second is half a game second
  EXPECT_EQ(clock->ticks.size(), 2u);
  Time::SetTimeScale(1);
}

TEST_F(RoutineTest, StoppedByNameNeverResumes) {
  clock->StartRoutine("Tick", clock->Every(0.1f));
  clock->StartRoutine("Tick", clock->Every(0.1f));
  clock->StartRoutine("Other", clock->Every(0.1f));
  Frames(6);
  clock->StopRoutine("Tick");
  size_t before = clock->ticks.size();
  Frames(60);
  EXPECT_EQ(clock->ticks.size() - before, 10u) << "only the routine with another name goes on";
  EXPECT_EQ(engine.GetScene().RunningRoutines(clock), 1);
}

TEST_F(RoutineTest, RoutineStoppingItselfFinishesItsStepOnly) {
  clock->StartRoutine("Self", clock->StopsItself());
  Frames(5);
  EXPECT_EQ(clock->afterStop, 1);
  EXPECT_EQ(engine.GetScene().RunningRoutines(clock), 0);
}

TEST_F(RoutineTest, ThrowingStepIsLoggedAndEndsTheRoutine) {
  clock->StartRoutine("Bad", clock->Throws());
  Frames(10);
  EXPECT_TRUE(Log::Contains("broken step", Log::Level::Error));
  EXPECT_EQ(engine.GetScene().RunningRoutines(clock), 0);
}

TEST_F(RoutineTest, OwnerLeavingTheSceneEndsItsRoutines) {
  struct Case {
    const char* name;
    void (*leave)(const GameObjectPtr&);
  };
  const Case cases[] = {
      {"deactivated", [](const GameObjectPtr& o) { o->SetActive(false); }},
      {"destroyed", [](const GameObjectPtr& o) { Destroy(o); }},
  };
  for (const auto& c : cases) {
    auto owner = GameObject::Create(c.name);
    auto* ownerClock = owner->AddComponent<Clock>();
    auto ticks = std::make_shared<int>(0);
    ownerClock->StartRoutine("Tick", [](std::shared_ptr<int> count) -> Routine {
      for (;;) {
        ++*count;
        co_await WaitForSeconds{0.1f};
      }
    }(ticks));
    c.leave(owner);
    engine.Frame(1 / 60.f);
    int before = *ticks;
    Frames(30);
    EXPECT_EQ(*ticks, before) << c.name;
    EXPECT_EQ(engine.GetScene().RunningRoutines(ownerClock), 0) << c.name;
  }
}

TEST_F(RoutineTest, DisabledComponentsRoutinesEndWhenItsObjectIsDeactivated) {
  clock->StartRoutine("Tick", clock->Every(0.1f));
  clock->SetEnabled(false);
  Frames(12);
  EXPECT_EQ(engine.GetScene().RunningRoutines(clock), 1) << "disabling a component keeps its routines";
  object->SetActive(false);
  size_t ticks = clock->ticks.size();
  Frames(30);
  EXPECT_EQ(clock->ticks.size(), ticks);
  EXPECT_EQ(engine.GetScene().RunningRoutines(clock), 0);
}

TEST_F(RoutineTest, InactiveOwnerCannotStartARoutine) {
  object->SetActive(false);
  clock->StartRoutine("Tick", clock->Every(0.1f));
  EXPECT_TRUE(clock->ticks.empty());
  EXPECT_TRUE(Log::Contains("Routine Tick cannot start", Log::Level::Error));
}
