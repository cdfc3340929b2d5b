#include <string>
#include <vector>

#include "platform/input/Input.h"
#include "platform/scene/Scene.h"
#include "tests/support/HeadlessEngine.h"

using namespace engine;

namespace {
std::vector<std::string> journal;

class Recorder : public Behaviour<Recorder> {
 public:
  void Awake() override { journal.push_back("awake"); }
  void Start() override { journal.push_back("start"); }
  void Update() override {
    journal.push_back(Input::GetMouseButtonDown(0) ? "update(pressed)" : "update");
    if (!routineStarted) {
      routineStarted = true;
      StartRoutine("Tick", Tick());
    }
    if (victim) {
      Destroy(victim);
      journal.push_back(Exists(victim) ? "destroyed-still-exists" : "destroyed-gone");
    }
  }
  void LateUpdate() override {
    journal.push_back("late");
    if (victim) journal.push_back(Exists(victim) ? "victim-alive" : "victim-gone");
  }
  Routine Tick() {
    journal.push_back("routine-first-step");
    for (;;) {
      co_await NextFrame{};
      journal.push_back("routine");
    }
  }
  bool routineStarted = false;
  GameObjectPtr victim;
};
}  // namespace

class FrameOrderTest : public HeadlessEngineTest {};

TEST_F(FrameOrderTest, PhasesRunInTheDocumentedOrder) {
  journal.clear();
  auto object = GameObject::Create("Recorder");
  auto* recorder = object->AddComponent<Recorder>();
  recorder->victim = GameObject::Create("Victim");
  engine.Queue().Post([] { journal.push_back("handed-over"); });
  engine.Input().PointerButton(0, true);

  engine.Frame(1 / 60.f);
  EXPECT_EQ(journal, (std::vector<std::string>{"awake", "start", "handed-over", "update(pressed)",
                                               "routine-first-step", "destroyed-still-exists", "late",
                                               "victim-alive"}));
  EXPECT_FALSE(Exists(recorder->victim)) << "a destruction is done by the end of its frame";

  journal.clear();
  recorder->victim = nullptr;
  engine.Frame(1 / 60.f);
  EXPECT_EQ(journal, (std::vector<std::string>{"update", "routine", "late"}));
}

TEST_F(FrameOrderTest, ComponentAddedDuringAFrameStartsBeforeItsFirstUpdate) {
  journal.clear();
  auto object = GameObject::Create("Late comer");
  engine.Frame(1 / 60.f);
  object->AddComponent<Recorder>()->routineStarted = true;
  EXPECT_EQ(journal, (std::vector<std::string>{"awake"}));
  engine.Frame(1 / 60.f);
  EXPECT_EQ(journal, (std::vector<std::string>{"awake", "start", "update", "late"}));
}

TEST_F(FrameOrderTest, InactiveObjectsGetNoCallsAndWakeWhenActivated) {
  journal.clear();
  auto object = GameObject::Create("Sleeper");
  object->SetActive(false);
  object->AddComponent<Recorder>()->routineStarted = true;
  Frames(2);
  EXPECT_TRUE(journal.empty());
  object->SetActive(true);
  engine.Frame(1 / 60.f);
  EXPECT_EQ(journal, (std::vector<std::string>{"awake", "start", "update", "late"}));
}

TEST_F(FrameOrderTest, DisabledComponentGetsNoPerFrameCalls) {
  journal.clear();
  auto object = GameObject::Create("Switch");
  auto* recorder = object->AddComponent<Recorder>();
  recorder->routineStarted = true;
  engine.Frame(1 / 60.f);
  recorder->SetEnabled(false);
  journal.clear();
  Frames(3);
  EXPECT_TRUE(journal.empty());
  recorder->SetEnabled(true);
  engine.Frame(1 / 60.f);
  EXPECT_EQ(journal, (std::vector<std::string>{"update", "late"}));
}
