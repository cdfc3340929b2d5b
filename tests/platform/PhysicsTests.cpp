// Contacts: who hears of them, how often, and when not.
#include <cmath>
#include <memory>
#include <stdexcept>

#include "platform/core/Random.h"
#include "tests/platform/PhysicsTestObjects.h"

using namespace engine;
using namespace physics_test;

namespace {

// ---- one touch, one report, on both sides, for every kind of pair ----

enum class Move { Velocity, Teleport };

struct TouchCase {
  const char* label;
  BodyPlan mover;  // starts above the target
  Move by;
  BodyPlan target;  // at the origin
};

BodyPlan BallPlan() {
  return {.name = "Mover",
          .at = {0, 1.5f},
          .shape = Shape::Circle,
          .size = {0.2f, 0.2f},
          .body = RigidbodyType2D::Dynamic,
          .bounciness = 1,
          .friction = 0};
}
BodyPlan BlockPlan(std::optional<RigidbodyType2D> body) {
  return {.name = "Mover", .at = {0, 1.5f}, .shape = Shape::Box, .size = {0.4f, 0.4f}, .body = body};
}
BodyPlan TargetPlan(Shape shape, std::optional<RigidbodyType2D> body, bool trigger) {
  Vector2 size = shape == Shape::Box ? Vector2{2, 0.2f} : Vector2{0.6f, 0.6f};
  return {.name = "Target", .at = {0, 0}, .shape = shape, .size = size, .body = body, .trigger = trigger};
}

const TouchCase kTouchCases[] = {
    {"BallOnStaticBox", BallPlan(), Move::Velocity, TargetPlan(Shape::Box, std::nullopt, false)},
    {"BallOnStaticPolygon", BallPlan(), Move::Velocity, TargetPlan(Shape::Polygon, std::nullopt, false)},
    {"BallThroughSensor", BallPlan(), Move::Velocity, TargetPlan(Shape::Box, std::nullopt, true)},
    {"BallTeleportedIntoStaticBox", BallPlan(), Move::Teleport, TargetPlan(Shape::Box, std::nullopt, false)},
    {"KinematicBlockThroughStaticEdge", BlockPlan(RigidbodyType2D::Kinematic), Move::Velocity,
     TargetPlan(Shape::Box, std::nullopt, false)},
    {"KinematicBlockIntoKinematicLauncher", BlockPlan(RigidbodyType2D::Kinematic), Move::Velocity,
     TargetPlan(Shape::Circle, RigidbodyType2D::Kinematic, false)},
    {"StaticBlockMovedOntoStaticEdge", BlockPlan(RigidbodyType2D::Static), Move::Teleport,
     TargetPlan(Shape::Box, std::nullopt, false)},
    {"BareColliderMovedOntoStaticSensor", BlockPlan(std::nullopt), Move::Teleport,
     TargetPlan(Shape::Box, RigidbodyType2D::Static, true)},
    {"KinematicBlockMovedOntoKinematicLauncher", BlockPlan(RigidbodyType2D::Kinematic), Move::Teleport,
     TargetPlan(Shape::Circle, RigidbodyType2D::Kinematic, false)},
};

void PrintTo(const TouchCase& c, std::ostream* os) { *os << c.label; }

class PhysicsTouchTest : public PhysicsTest, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(PhysicsTouchTest, EachTouchIsReportedOnceToBothSides) {
  const TouchCase& c = GetParam();
  auto target = Make(c.target);
  BodyPlan moverPlan = c.mover;
  if (c.by == Move::Velocity) moverPlan.velocity = {0, -3};
  auto mover = Make(moverPlan);

  auto touch = [&] {
    if (c.by == Move::Teleport) {
      mover->localPosition = {0, 0};
      Frames(20);
      mover->localPosition = {0, 1.5f};
      Frames(20);
    } else {
      Frames(60);  // reaches the target in under half a second, then bounces off or passes
    }
  };
  touch();
  EXPECT_EQ(Count("Mover", "Target"), 1) << "the first touch, however many steps it lasts";
  EXPECT_EQ(Count("Target", "Mover"), 1);
  EXPECT_EQ(journal.size(), 2u);

  if (c.by == Move::Velocity) Body(mover).SetVelocity(Body(mover).velocity() * -1);
  touch();
  EXPECT_EQ(Count("Mover", "Target"), 2) << "a new touch after separating";
  EXPECT_EQ(Count("Target", "Mover"), 2);
}

INSTANTIATE_TEST_SUITE_P(Pairs, PhysicsTouchTest, ::testing::ValuesIn(kTouchCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- restitution 1 keeps a ball's speed, fast or slow ----

class PhysicsBounceTest : public PhysicsTest, public ::testing::WithParamInterface<float> {};

TEST_P(PhysicsBounceTest, BallBetweenTwoWallsKeepsItsSpeedAndReportsEveryBounce) {
  const float speed = GetParam();
  Make({.name = "Left", .at = {-1, 0}, .size = {0.2f, 4}});
  Make({.name = "Right", .at = {1, 0}, .size = {0.2f, 4}});
  auto ball = Ball("Ball", {0, 0}, {speed, 0});

  const float seconds = 16.0f / speed;  // ten crossings of 1.6 units
  const int frames = static_cast<int>(seconds * 60);
  for (int i = 0; i < frames; ++i) {
    engine.Frame(1 / 60.f);
    ASSERT_NEAR(Body(ball).velocity().Magnitude(), speed, speed * 1e-3f) << "frame " << i;
  }
  EXPECT_NEAR(ball->localPosition.y, 0, 1e-4f);

  std::vector<std::string> ballSide;
  for (const auto& line : journal)
    if (line.rfind("Ball<-", 0) == 0) ballSide.push_back(line);
  ASSERT_GE(ballSide.size(), 9u);
  for (size_t i = 0; i < ballSide.size(); ++i)
    EXPECT_EQ(ballSide[i], i % 2 == 0 ? "Ball<-Right" : "Ball<-Left") << "bounce " << i;
  EXPECT_EQ(Count("Right", "Ball"), Count("Ball", "Right"));
  EXPECT_EQ(Count("Left", "Ball"), Count("Ball", "Left"));
}

// 0.5 units/s is below Box2D's default restitution threshold.
INSTANTIATE_TEST_SUITE_P(Speeds, PhysicsBounceTest, ::testing::Values(8.0f, 0.5f));

// ---- switched-off colliders, bodies and objects ----

enum class SwitchOff { Collider, ColliderOfStaticBody, Rigidbody, Object, Parent };

struct SwitchCase {
  const char* label;
  SwitchOff how;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.label; }

class PhysicsSwitchTest : public PhysicsTest, public ::testing::WithParamInterface<SwitchCase> {
 protected:
  void Set(bool on) {
    switch (GetParam().how) {
      case SwitchOff::Collider:
      case SwitchOff::ColliderOfStaticBody:
        target->GetComponent<BoxCollider2D>()->SetEnabled(on);
        break;
      case SwitchOff::Rigidbody:
        target->GetComponent<Rigidbody2D>()->SetEnabled(on);
        break;
      case SwitchOff::Object:
        target->SetActive(on);
        break;
      case SwitchOff::Parent:
        holder->SetActive(on);
        break;
    }
  }
  GameObjectPtr holder, target;
};

TEST_P(PhysicsSwitchTest, SwitchedOffTargetIsPassedSilentlyAndHitAgainOnceSwitchedOn) {
  SwitchOff how = GetParam().how;
  holder = GameObject::Create("Holder");
  bool withBody = how == SwitchOff::Rigidbody || how == SwitchOff::ColliderOfStaticBody;
  target = Make({.name = "Target",
                 .size = {2, 0.2f},
                 .body = withBody ? std::optional(RigidbodyType2D::Static) : std::nullopt,
                 .parent = holder.get()});
  auto ball = Ball("Ball", {0, 1}, {0, -3});
  engine.Frame(1 / 60.f);

  Set(false);
  Frames(60);
  EXPECT_TRUE(journal.empty());
  EXPECT_LT(ball->localPosition.y, -1) << "nothing stopped the ball";

  Set(true);
  ball->localPosition = {0, 1};
  Body(ball).SetVelocity({0, -3});
  Frames(40);
  EXPECT_EQ(Count("Ball", "Target"), 1);
  EXPECT_EQ(Count("Target", "Ball"), 1);
  EXPECT_GT(Body(ball).velocity().y, 0) << "bounced off";
}

INSTANTIATE_TEST_SUITE_P(Ways, PhysicsSwitchTest,
                         ::testing::Values(SwitchCase{"DisabledCollider", SwitchOff::Collider},
                                           SwitchCase{"DisabledColliderOfStaticBody", SwitchOff::ColliderOfStaticBody},
                                           SwitchCase{"DisabledRigidbody", SwitchOff::Rigidbody},
                                           SwitchCase{"InactiveObject", SwitchOff::Object},
                                           SwitchCase{"InactiveParent", SwitchOff::Parent}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- destruction ----

// Destroys its own object at once on its first contact.
class SelfDestruct : public Behaviour<SelfDestruct> {
 public:
  void OnContact(const GameObjectPtr&) override { Scene::Current()->DestroyImmediate(gameObject()->shared_from_this()); }
};

using PhysicsDestroyTest = PhysicsTest;

TEST_F(PhysicsDestroyTest, DestroyedObjectLeavesTheWorld) {
  auto target = Make({.name = "Target", .size = {2, 0.2f}});
  auto ball = Ball("Ball", {0, 1}, {0, -3});
  engine.Frame(1 / 60.f);
  int bodies = engine.Physics().BodyCount();

  Destroy(target);
  engine.Frame(1 / 60.f);
  EXPECT_EQ(engine.Physics().BodyCount(), bodies - 1);
  Frames(60);
  EXPECT_TRUE(journal.empty());
  EXPECT_LT(ball->localPosition.y, -1) << "the ball flew through where the target was";
}

TEST_F(PhysicsDestroyTest, ObjectDestroyedDuringDeliveryHearsNoMoreAndIsHeardOfNoMore) {
  // The ball lands in the narrow gap between two blocks and touches both in the same step.
  Make({.name = "LeftBlock", .at = {-0.52f, 0}, .size = {1, 0.2f}});
  Make({.name = "RightBlock", .at = {0.52f, 0}, .size = {1, 0.2f}});
  auto ball = GameObject::Create("Ball");
  ball->localPosition = {0, 1};
  ball->AddComponent<Rigidbody2D>()->SetVelocity({0, -3});
  ball->AddComponent<CircleCollider2D>()->radius = 0.1f;
  ball->AddComponent<SelfDestruct>();
  ball->AddComponent<ContactLog>()->journal = &journal;
  int bodies = engine.Physics().BodyCount();

  Frames(60);
  EXPECT_TRUE(ball->IsDestroyed());
  EXPECT_EQ(engine.Physics().BodyCount(), bodies - 1);
  EXPECT_EQ(Count("Ball", "LeftBlock") + Count("Ball", "RightBlock"), 0) << "its later component never ran";
  EXPECT_LE(Count("LeftBlock", "Ball") + Count("RightBlock", "Ball"), 1)
      << "a block that had not heard of the ball before it was destroyed does not hear of it after";
}

TEST_F(PhysicsDestroyTest, BothBlocksAreTouchedInOneStepWithoutDestruction) {
  // Guards the test above: without the self-destruction both blocks hear of the ball at once.
  Make({.name = "LeftBlock", .at = {-0.52f, 0}, .size = {1, 0.2f}});
  Make({.name = "RightBlock", .at = {0.52f, 0}, .size = {1, 0.2f}});
  Ball("Ball", {0, 1}, {0, -3});
  for (int i = 0; i < 60 && journal.empty(); ++i) engine.Frame(1 / 60.f);
  EXPECT_EQ(Count("LeftBlock", "Ball"), 1);
  EXPECT_EQ(Count("RightBlock", "Ball"), 1);
}

// ---- delivery ----

class Throws : public Behaviour<Throws> {
 public:
  void OnContact(const GameObjectPtr&) override { throw std::runtime_error("broken handler"); }
};

using PhysicsDeliveryTest = PhysicsTest;

TEST_F(PhysicsDeliveryTest, EveryLiveComponentHearsEvenWhenAnEarlierOneThrows) {
  Make({.name = "Target", .size = {2, 0.2f}});
  auto ball = GameObject::Create("Ball");
  ball->localPosition = {0, 1};
  ball->AddComponent<Rigidbody2D>()->SetVelocity({0, -3});
  ball->AddComponent<CircleCollider2D>()->radius = 0.1f;
  ball->AddComponent<Throws>();
  auto* off = ball->AddComponent<ContactLog>();
  std::vector<std::string> offJournal;
  off->journal = &offJournal;
  off->SetEnabled(false);
  ball->AddComponent<ContactLog>()->journal = &journal;

  Frames(40);
  EXPECT_EQ(Count("Ball", "Target"), 1);
  EXPECT_TRUE(offJournal.empty()) << "a disabled component hears nothing";
  EXPECT_TRUE(Log::Contains("OnContact of Ball: broken handler", Log::Level::Error));
}

// Builds the same busy scene in a fresh engine and returns what was reported.
std::vector<std::string> BusySceneJournal() {
  Log::SetEcho(false);
  std::vector<std::string> journal;  // outlives the engine and its objects
  Engine engine(std::make_unique<HeadlessBackend>());
  Random::InitState(99);
  auto add = [&](const std::string& name, Vector2 at, RigidbodyType2D type, Vector2 size, Vector2 v = {}) {
    auto o = GameObject::Create(name);
    o->localPosition = at;
    auto* rb = o->AddComponent<Rigidbody2D>();
    rb->bodyType = type;
    rb->SetVelocity(v);
    if (type == RigidbodyType2D::Dynamic) {
      auto* c = o->AddComponent<CircleCollider2D>();
      c->radius = 0.07f;
      c->bounciness = 1;
      c->friction = 0;
    } else {
      o->AddComponent<BoxCollider2D>()->size = size;
    }
    o->AddComponent<ContactLog>()->journal = &journal;
  };
  const Vector2 block{0.4f, 0.4f};
  add("Floor", {0, -2.2f}, RigidbodyType2D::Static, {4.4f, 0.2f});
  add("Ceiling", {0, 2.2f}, RigidbodyType2D::Static, {4.4f, 0.2f});
  add("LeftWall", {-2.2f, 0}, RigidbodyType2D::Static, {0.2f, 4.4f});
  add("RightWall", {2.2f, 0}, RigidbodyType2D::Static, {0.2f, 4.4f});
  for (int i = 0; i < 8; ++i) add("Block" + std::to_string(i), {-1.4f + 0.4f * i, 0}, RigidbodyType2D::Static, block);
  add("Creeper", {-1.9f, -1}, RigidbodyType2D::Kinematic, block, {0.9f, 0});
  for (int i = 0; i < 8; ++i) add("Stone" + std::to_string(i), {-1.4f + 0.4f * i, -1}, RigidbodyType2D::Static, block);
  for (int i = 0; i < 40; ++i) {
    float a = Random::Range(0.0f, 6.2831853f);
    add("Ball" + std::to_string(i), {Random::Range(-1.5f, 1.5f), Random::Range(0.3f, 1.8f)}, RigidbodyType2D::Dynamic,
        {}, {4 * std::cos(a), 4 * std::sin(a)});
  }
  for (int i = 0; i < 240; ++i) engine.Frame(1 / 60.f);
  return journal;
}

TEST(PhysicsOrderTest, TheSameSceneReportsTheSameContactsInTheSameOrder) {
  auto first = BusySceneJournal();
  // Some garbage between the runs moves the next run's objects to other addresses.
  std::vector<std::unique_ptr<int[]>> garbage;
  for (int i = 0; i < 100; ++i) garbage.push_back(std::make_unique<int[]>(37 * i + 1));
  auto second = BusySceneJournal();
  ASSERT_GT(first.size(), 100u);
  EXPECT_NE(std::find(first.begin(), first.end(), "Creeper<-Stone3"), first.end())
      << "the scene exercises moved non-dynamic pairs too";
  EXPECT_EQ(first, second);
}

}  // namespace

// ---- a collider switched in place on a body that stays enabled ----

TEST_F(PhysicsTest, KinematicBlockWhoseColliderComesBackOnTheEdgeTouchesItAgain) {
  Make({.name = "Edge", .size = {4, 0.2f}});
  auto block = Make({.name = "Block", .at = {0, 0.25f}, .size = {0.4f, 0.4f}, .body = RigidbodyType2D::Kinematic});
  engine.Frame(1 / 60.f);
  ASSERT_EQ(Count("Block", "Edge"), 1);
  auto* collider = block->GetComponent<BoxCollider2D>();
  collider->SetEnabled(false);
  Frames(2);
  collider->SetEnabled(true);
  Frames(2);
  EXPECT_EQ(Count("Block", "Edge"), 2) << "the block never moved, but its collider left and came back";
  EXPECT_EQ(Count("Edge", "Block"), 2);
}
