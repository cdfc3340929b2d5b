// Start runs once per component, before its first frame, in the order the components came to
// life; a component that leaves the scene before its start never starts and is never touched.
#include <functional>
#include <string>
#include <vector>

#include "platform/scene/Scene.h"
#include "tests/support/HeadlessEngine.h"

using namespace engine;

namespace {
std::vector<std::string> starts;

class Starter : public Behaviour<Starter> {
 public:
  void Start() override {
    starts.push_back(gameObject()->name);
    if (onStart) onStart();
  }
  std::function<void()> onStart;
};

class StartQueueTest : public HeadlessEngineTest {
 protected:
  StartQueueTest() { starts.clear(); }
  Starter* Add(const std::string& name) { return GameObject::Create(name)->AddComponent<Starter>(); }
};

TEST_F(StartQueueTest, StartsFollowTheOrderOfComingToLifeAndWaitForTheEnabledFlag) {
  Starter* a = Add("a");
  Starter* b = Add("b");
  Add("c");
  b->SetEnabled(false);
  // Off and on again before its start: still one start, at its first place in the queue.
  a->SetEnabled(false);
  a->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(starts, (std::vector<std::string>{"a", "c"}));
  Frames(1);
  EXPECT_EQ(starts, (std::vector<std::string>{"a", "c"})) << "a disabled component does not start";
  b->SetEnabled(true);
  Frames(2);
  EXPECT_EQ(starts, (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(StartQueueTest, ComponentsBroughtToLifeByAStartStartInTheSamePass) {
  Starter* sleeper = Add("sleeper");
  sleeper->SetEnabled(false);
  Starter* first = Add("first");
  first->onStart = [sleeper] {
    sleeper->SetEnabled(true);
    GameObject::Create("newcomer")->AddComponent<Starter>();
  };
  engine.Frame(1 / 60.f);
  EXPECT_EQ(starts, (std::vector<std::string>{"first", "sleeper", "newcomer"}));
}

TEST_F(StartQueueTest, AComponentDestroyedBeforeItsStartNeverStarts) {
  // Destroyed between frames, destroyed by an earlier start of the same pass, and one that is
  // in the queue twice (enabled, disabled, enabled) destroyed either way.
  Starter* early = Add("early");
  Starter* twice = Add("twice");
  twice->SetEnabled(false);
  twice->SetEnabled(true);
  Starter* killer = Add("killer");
  Starter* doomed = Add("doomed");
  Starter* twiceDoomed = Add("twice-doomed");
  twiceDoomed->SetEnabled(false);
  twiceDoomed->SetEnabled(true);
  killer->onStart = [doomed, twiceDoomed] {
    doomed->gameObject()->GetScene()->DestroyImmediate(doomed->gameObject()->shared_from_this());
    twiceDoomed->gameObject()->GetScene()->DestroyImmediate(twiceDoomed->gameObject()->shared_from_this());
  };
  Scene::Current()->DestroyImmediate(early->gameObject()->shared_from_this());
  Scene::Current()->DestroyImmediate(twice->gameObject()->shared_from_this());
  Frames(2);
  EXPECT_EQ(starts, (std::vector<std::string>{"killer"}));
}

TEST_F(StartQueueTest, AStartedComponentStillListedLaterInThePassIsNotTouchedOnceDestroyed) {
  // a is in the queue before and after b; b's start takes a away after a has started. What is
  // left of a in the queue must not be read (the sanitizer catches it if it is).
  Starter* a = Add("a");
  Starter* b = Add("b");
  a->SetEnabled(false);
  a->SetEnabled(true);
  b->onStart = [a] { a->gameObject()->GetScene()->DestroyImmediate(a->gameObject()->shared_from_this()); };
  Add("c");
  Frames(2);
  EXPECT_EQ(starts, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(StartQueueTest, ManyComponentsLeavingBeforeTheirStartLeaveTheRestInOrder) {
  // Every other one of many unstarted components goes; the others start in order.
  std::vector<Starter*> all;
  for (int i = 0; i < 300; ++i) all.push_back(Add(std::to_string(i)));
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i)
    if (i % 2 == 0)
      Scene::Current()->DestroyImmediate(all[i]->gameObject()->shared_from_this());
    else
      expected.push_back(std::to_string(i));
  Frames(1);
  EXPECT_EQ(starts, expected);
}

}  // namespace
