// Bodies: moving, teleporting, scaling, forces, settings from data and copies of templates.
#include <stdexcept>

#include "platform/scene/SceneLoader.h"
#include "tests/platform/PhysicsTestObjects.h"

using namespace engine;
using namespace physics_test;

namespace {

// ---- teleports ----

enum class Moved { Target, Ball, TargetsParent };

struct TeleportCase {
  const char* label;
  Moved what;
};

// gtest finds this through the argument's namespace and prints the label when a case fails;
// without it the report would show the raw bytes of the struct.
void PrintTo(const TeleportCase& c, std::ostream* os) { *os << c.label; }

class PhysicsTeleportTest : public PhysicsTest, public ::testing::WithParamInterface<TeleportCase> {};

// The target starts at world x = 3 through its holder and the ball falls at x = 0, so they would
// miss each other. After 5 frames of 1/60 s the ball is at 1 - 3 * 5/60 = 0.75. The teleport then
// puts both at the same x, and the 30 frames left, worth 1.5 units, are enough to reach the
// target's top at 0.1.
TEST_P(PhysicsTeleportTest, TeleportedBodyCollidesAtItsNewPlace) {
  auto holder = GameObject::Create("Holder");
  holder->localPosition = {3, 0};
  auto target = Make({.name = "Target", .size = {1, 0.2f}, .parent = holder.get()});
  auto ball = Ball("Ball", {0, 1}, {0, -3});
  Frames(5);
  ASSERT_TRUE(journal.empty());

  switch (GetParam().what) {
    case Moved::Target:
      // SetPosition takes a world place, so the target's local x becomes -3 under the holder at 3.
      target->SetPosition({0, 0, 0});
      break;
    case Moved::Ball:
      ball->localPosition = {3, ball->localPosition.y, 0};
      break;
    case Moved::TargetsParent:
      // Nothing in the target itself changes here: its body must follow the world place it gets
      // from the parent.
      holder->localPosition = {0, 0, 0};
      break;
  }
  Frames(30);
  EXPECT_EQ(Count("Ball", "Target"), 1);
  EXPECT_EQ(Count("Target", "Ball"), 1);
  EXPECT_GT(Body(ball).velocity().y, 0) << "bounced off the target at its new place";
  EXPECT_GT(ball->localPosition.y, 0.1f);
}

// gtest builds the test names from the labels, so each must be unique within the suite and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Moves, PhysicsTeleportTest,
                         ::testing::Values(TeleportCase{"Target", Moved::Target}, TeleportCase{"Ball", Moved::Ball},
                                           TeleportCase{"TargetsParent", Moved::TargetsParent}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- write-back ----

using PhysicsMotionTest = PhysicsTest;

TEST_F(PhysicsMotionTest, FlyingBallChangesItsPlaceInEveryFrame) {
  // The game takes a ball that did not move between two frames for stuck. (Its height alone may
  // come back exactly: a frame of several sub-steps that bounces off a ceiling half-way retraces
  // its way down step for step.)
  auto area = GameObject::Create("GameArea");
  // With the area off the origin, local and world places differ, so each write-back has to convert
  // between them.
  area->localPosition = {0.3f, -0.2f, 0};
  Make({.name = "Floor", .at = {0, -2}, .size = {4, 0.2f}, .parent = area.get()});
  Make({.name = "Ceiling", .at = {0, 2}, .size = {4, 0.2f}, .parent = area.get()});
  Make({.name = "Left", .at = {-2, 0}, .size = {0.2f, 4}, .parent = area.get()});
  Make({.name = "Right", .at = {2, 0}, .size = {0.2f, 4}, .parent = area.get()});
  auto ball = Ball("Ball", {0, 0}, {5, 3.3f}, 0.07f, area.get());

  // The ball must move in the 1/240 s frames as well, where x changes by only 5/240, about 0.02.
  const float steps[] = {1 / 60.f, 1 / 30.f, 0.2f /* more than the sub-steps cover */, 1 / 240.f};
  Vector3 last = ball->localPosition;
  for (int i = 0; i < 800; ++i) {
    engine.Frame(steps[i % 4]);
    Vector3 now = ball->localPosition;
    ASSERT_NE(now, last) << "frame " << i;
    ASSERT_LT(std::abs(now.x), 2) << "still inside the walls";
    ASSERT_LT(std::abs(now.y), 2);
    last = now;
  }
  EXPECT_GT(journal.size(), 20u);

  engine.Frame(0);
  EXPECT_EQ(ball->localPosition, last) << "no step in a frame without time";
}

// The ball starts at its parent's place (1, 1) and flies at 1 unit/s along world x, so after 60
// frames it is at (2, 1): its velocity is neither scaled by the parent's 2 nor turned by its 30
// degrees. What the body writes back must be put into the parent's terms, which is why both
// rotations are checked: 30 + 90 = 120 in the world and 90 locally.
TEST_F(PhysicsMotionTest, BodyUnderAScaledTurnedParentWritesItsWorldPlaceBack) {
  auto parent = GameObject::Create("Parent");
  parent->localPosition = {1, 1, 0};
  parent->localScale = {2, 2, 1};
  parent->localRotation = 30;
  auto ball = Ball("Ball", {0, 0}, {1, 0}, 0.1f, parent.get());
  ball->localPosition.z = -1;
  Body(ball).SetAngularVelocity(90);
  Frames(60);
  Vector3 world = ball->Position();
  EXPECT_NEAR(world.x, 2, 1e-3f);
  EXPECT_NEAR(world.y, 1, 1e-3f);
  EXPECT_NEAR(ball->Rotation(), 30 + 90, 0.05f);
  EXPECT_NEAR(ball->localRotation, 90, 0.05f);
  EXPECT_FLOAT_EQ(ball->localPosition.z, -1) << "depth is the object's own";
  EXPECT_NEAR(Body(ball).angularVelocity(), 90, 1e-3f);
}

TEST_F(PhysicsMotionTest, KinematicBodyWithVelocityMovesItsObject) {
  auto block = Make({.name = "Creeper", .at = {0, 2}, .body = RigidbodyType2D::Kinematic, .velocity = {0, -1.5f}});
  Frames(60);
  EXPECT_NEAR(block->localPosition.y, 0.5f, 1e-3f);
  EXPECT_NEAR(block->localPosition.x, 0, 1e-6f);
}

TEST_F(PhysicsMotionTest, WorldGravityIsOffUnlessSetAndScaledPerBody) {
  EXPECT_EQ(engine.Physics().gravity(), (Vector2{0, 0}));
  auto plain = Make({.name = "Plain", .at = {-2, 0}, .shape = Shape::Circle, .body = RigidbodyType2D::Dynamic});
  auto floating = Make({.name = "Floating", .at = {2, 0}, .shape = Shape::Circle, .body = RigidbodyType2D::Dynamic});
  Body(floating).gravityScale = 0;
  Frames(60);  // long enough for Box2D to put resting bodies to sleep
  EXPECT_EQ(plain->localPosition, (Vector3{-2, 0, 0}));

  // The bodies may be asleep by now, and Box2D does not move a sleeping body by gravity, so the
  // change has to wake them.
  engine.Physics().SetGravity({0, -10});
  EXPECT_EQ(engine.Physics().gravity(), (Vector2{0, -10}));
  Frames(60);
  // One second at -10 gives a velocity of -10 and a fall of about 5; the bound of -4 leaves room
  // for how the steps add up.
  EXPECT_NEAR(Body(plain).velocity().y, -10, 1e-3f);
  EXPECT_LT(plain->localPosition.y, -4);
  EXPECT_EQ(floating->localPosition, (Vector3{2, 0, 0}));
}

// ---- forces ----

struct ForceCase {
  const char* label;
  RigidbodyType2D type;
  ForceMode2D mode;
  Vector2 push;
  bool beforeLive;  // pushed while the object is still inactive
  float atOnce, afterOneFrame, afterTwoFrames;  // horizontal velocity
};

void PrintTo(const ForceCase& c, std::ostream* os) { *os << c.label; }

class PhysicsForceTest : public PhysicsTest, public ::testing::WithParamInterface<ForceCase> {};

// A force acts through the next step only: 120 / 2 / 60 = 1 after one frame, and still 1 after
// two, where a force that was kept would give 2. An impulse changes the velocity without waiting
// for a step: 3 / 2 = 1.5. Pushes given while the object is inactive must lead to the same
// numbers, so they may not be lost before it goes live.
TEST_P(PhysicsForceTest, ForceActsForOneStepAndImpulseAtOnce) {
  const ForceCase& c = GetParam();
  auto o = Make({.name = "Body", .shape = Shape::Circle, .body = c.type, .active = !c.beforeLive});
  Body(o).mass = 2;
  Body(o).AddForce(c.push, c.mode);
  EXPECT_NEAR(Body(o).velocity().x, c.atOnce, 1e-5f);
  o->SetActive(true);
  engine.Frame(1 / 60.f);
  EXPECT_NEAR(Body(o).velocity().x, c.afterOneFrame, 1e-5f);
  engine.Frame(1 / 60.f);
  EXPECT_NEAR(Body(o).velocity().x, c.afterTwoFrames, 1e-5f);
}

// Mass 2: a force of 120 for 1/60 s gives 1 unit/s; an impulse of 3 gives 1.5 at once.
INSTANTIATE_TEST_SUITE_P(
    Pushes, PhysicsForceTest,
    ::testing::Values(
        ForceCase{"Force", RigidbodyType2D::Dynamic, ForceMode2D::Force, {120, 0}, false, 0, 1, 1},
        ForceCase{"Impulse", RigidbodyType2D::Dynamic, ForceMode2D::Impulse, {3, 0}, false, 1.5f, 1.5f, 1.5f},
        ForceCase{"ForceBeforeLive", RigidbodyType2D::Dynamic, ForceMode2D::Force, {120, 0}, true, 0, 1, 1},
        ForceCase{"ImpulseBeforeLive", RigidbodyType2D::Dynamic, ForceMode2D::Impulse, {3, 0}, true, 1.5f, 1.5f, 1.5f},
        ForceCase{"KinematicIgnoresForce", RigidbodyType2D::Kinematic, ForceMode2D::Force, {120, 0}, false, 0, 0, 0},
        ForceCase{"StaticIgnoresImpulse", RigidbodyType2D::Static, ForceMode2D::Impulse, {3, 0}, false, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- scale ----

struct ScaleCase {
  const char* label;
  // The box's width is 1 times both factors, taken without sign: 0.5 * 2 leaves it 1 wide and -2
  // makes it 2 wide.
  float parentScale, childScale;
  bool scaledAfterLive;
  bool hit;  // a ball falling at x = 0.8 onto a box 1 wide
};

void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.label; }

class PhysicsScaleTest : public PhysicsTest, public ::testing::WithParamInterface<ScaleCase> {};

// Unscaled, the box reaches 0.5 from its centre and the ball at x = 0.8 falls past it; doubled, it
// reaches 1 and is hit. Scaling after the first frame checks that a shape already in use follows
// too. 60 frames carry a ball that misses 3 units down, from 1.5 to -1.5, well past the box.
TEST_P(PhysicsScaleTest, ColliderFollowsTheWorldScaleOfItsObject) {
  const ScaleCase& c = GetParam();
  auto parent = GameObject::Create("Parent");
  auto child = Make({.name = "Target", .size = {1, 0.2f}, .parent = parent.get()});
  auto scale = [&] {
    parent->localScale = {c.parentScale, c.parentScale, 1};
    child->localScale = {c.childScale, 1, 1};
  };
  if (!c.scaledAfterLive) scale();
  engine.Frame(1 / 60.f);
  if (c.scaledAfterLive) scale();
  auto ball = Ball("Ball", {0.8f, 1.5f}, {0, -3});
  Frames(60);
  EXPECT_EQ(Count("Ball", "Target"), c.hit ? 1 : 0);
  EXPECT_EQ(Body(ball).velocity().y > 0, c.hit);
}

INSTANTIATE_TEST_SUITE_P(Scales, PhysicsScaleTest,
                         ::testing::Values(ScaleCase{"Unscaled", 1, 1, false, false},
                                           ScaleCase{"ParentDoubled", 2, 1, false, true},
                                           ScaleCase{"ParentDoubledLater", 2, 1, true, true},
                                           ScaleCase{"ChildDoubledLater", 1, 2, true, true},
                                           ScaleCase{"HalvedParentUndoesChild", 0.5f, 2, true, false},
                                           ScaleCase{"MirroredParent", -2, 1, true, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PhysicsScaleTest, RestingTouchGoesOnThroughAResize) {
  engine.Physics().SetGravity({0, -10});
  auto floor = Make({.name = "Floor", .size = {1, 0.2f}});
  Make({.name = "Box", .at = {0, 0.4f}, .size = {0.3f, 0.3f}, .body = RigidbodyType2D::Dynamic});
  Frames(60);
  ASSERT_EQ(Count("Box", "Floor"), 1);
  for (int i = 0; i < 10; ++i) {
    floor->localScale.x *= 1.05f;  // wider only: the box keeps resting on it
    Frames(3);
  }
  EXPECT_EQ(Count("Box", "Floor"), 1);
  EXPECT_EQ(Count("Floor", "Box"), 1);
}

// ---- settings changed by code ----

using PhysicsSettingsTest = PhysicsTest;

TEST_F(PhysicsSettingsTest, ChangesMadeByCodeTakeEffectAtTheNextStep) {
  auto target = Make({.name = "Target", .size = {2, 0.2f}});
  auto ball = Ball("Ball", {0, 1}, {0, -3});
  // A trigger still reports the touch but lets the ball pass: it ends at 1 - 3 = -2 after 60
  // frames.
  target->GetComponent<BoxCollider2D>()->isTrigger = true;
  Frames(60);
  EXPECT_EQ(Count("Ball", "Target"), 1);
  EXPECT_LT(ball->localPosition.y, -1) << "went through the target that became a sensor";

  // The type and the radius change between two frames. At y = 0.5 a radius of 0.6 reaches down to
  // -0.1, below the target's top at 0.1, so a single frame must report the touch.
  auto big = Ball("Big", {0.5f, 0.5f}, {0, -3});
  Body(big).bodyType = RigidbodyType2D::Kinematic;
  big->GetComponent<CircleCollider2D>()->radius = 0.6f;
  Frames(1);
  EXPECT_EQ(Count("Big", "Target"), 1) << "the grown radius reaches the target at once";
  Frames(60);
  EXPECT_NEAR(Body(big).velocity().y, -3, 1e-5f) << "a kinematic body is not stopped";
}

// ---- copies of templates ----

class PhysicsCopyTest : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

// Runs for an original in the scene and for a detached template. Values unlike the defaults, such
// as mass 3 and bounciness 1, show that a copy takes its settings from the original.
TEST_P(PhysicsCopyTest, EveryCopyHasABodyOfItsOwn) {
  const bool liveOriginal = GetParam();
  auto original = liveOriginal ? GameObject::Create("Ball") : GameObject::CreateDetached("Ball");
  original->localPosition = {0, -2, 0};
  auto* rb = original->AddComponent<Rigidbody2D>();
  rb->mass = 3;
  rb->fixedRotation = true;
  auto* circle = original->AddComponent<CircleCollider2D>();
  circle->radius = 0.25f;
  circle->bounciness = 1;
  circle->offset = {0.1f, 0};
  // Counted once the original is complete, so the checks hold whether or not it has a body itself.
  int bodies = engine.Physics().BodyCount();

  auto a = Instantiate(original, Vector3{-1, 0, 0});
  auto b = Instantiate(original, Vector3{1, 0, 0});
  // No frame has run yet: the copies' bodies exist as soon as Instantiate returns.
  EXPECT_EQ(engine.Physics().BodyCount(), bodies + 2);
  Body(a).SetVelocity({0, 2});
  Frames(30);
  EXPECT_NEAR(a->localPosition.y, 1, 1e-4f);
  EXPECT_EQ(b->localPosition, (Vector3{1, 0, 0})) << "the other copy did not move with it";
  EXPECT_EQ(original->localPosition, (Vector3{0, -2, 0}));
  EXPECT_FLOAT_EQ(Body(b).mass, 3);
  EXPECT_TRUE(Body(b).fixedRotation);
  auto* copied = b->GetComponent<CircleCollider2D>();
  EXPECT_FLOAT_EQ(copied->radius, 0.25f);
  EXPECT_FLOAT_EQ(copied->bounciness, 1);
  EXPECT_EQ(copied->offset, (Vector2{0.1f, 0}));
  // A pointer copied as it stands would still lead to the original's Rigidbody2D.
  EXPECT_EQ(copied->attachedRigidbody(), &Body(b));

  Destroy(a);
  engine.Frame(1 / 60.f);
  EXPECT_EQ(engine.Physics().BodyCount(), bodies + 1) << "destroying a copy leaves the others their bodies";
}

INSTANTIATE_TEST_SUITE_P(Originals, PhysicsCopyTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "LiveObject" : "Template"); });

// ---- fields from data ----

using PhysicsFieldsTest = PhysicsTest;

TEST_F(PhysicsFieldsTest, ComponentsReadTheirFieldsByTheirNames) {
  auto scene = nlohmann::ordered_json::parse(R"({"objects": [
    {"name": "Block", "components": [
      {"type": "Rigidbody2D", "bodyType": "kinematic", "gravityScale": 0.5, "mass": 2, "linearDrag": 0.1,
       "angularDrag": 0.2, "bullet": true, "fixedRotation": true},
      {"type": "BoxCollider2D", "size": [0.4, 0.3], "offset": [0.1, -0.1], "isTrigger": true, "bounciness": 0.5,
       "friction": 0.2}]},
    {"name": "Ball", "components": [{"type": "Rigidbody2D"}, {"type": "CircleCollider2D", "radius": 0.07}]},
    {"name": "Triangle", "components": [
      {"type": "PolygonCollider2D", "points": [[-0.2, -0.2], [0.2, -0.2], [0, 0.2]]}]}]})");
  SceneLoader::LoadScene(engine.GetScene(), scene, "test scene");

  auto* rb = GameObject::Find("Block")->GetComponent<Rigidbody2D>();
  ASSERT_NE(rb, nullptr);
  EXPECT_EQ(rb->bodyType, RigidbodyType2D::Kinematic);
  EXPECT_FLOAT_EQ(rb->gravityScale, 0.5f);
  EXPECT_FLOAT_EQ(rb->mass, 2);
  EXPECT_FLOAT_EQ(rb->linearDrag, 0.1f);
  EXPECT_FLOAT_EQ(rb->angularDrag, 0.2f);
  EXPECT_TRUE(rb->bullet);
  EXPECT_TRUE(rb->fixedRotation);
  auto* box = GameObject::Find("Block")->GetComponent<BoxCollider2D>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size, (Vector2{0.4f, 0.3f}));
  EXPECT_EQ(box->offset, (Vector2{0.1f, -0.1f}));
  EXPECT_TRUE(box->isTrigger);
  EXPECT_FLOAT_EQ(box->bounciness, 0.5f);
  EXPECT_FLOAT_EQ(box->friction, 0.2f);

  auto* ball = GameObject::Find("Ball")->GetComponent<Rigidbody2D>();
  EXPECT_EQ(ball->bodyType, RigidbodyType2D::Dynamic);
  EXPECT_FLOAT_EQ(ball->gravityScale, 1);
  EXPECT_FLOAT_EQ(ball->mass, 1);
  auto* circle = GameObject::Find("Ball")->GetComponent<CircleCollider2D>();
  EXPECT_FLOAT_EQ(circle->radius, 0.07f);
  EXPECT_FLOAT_EQ(circle->friction, 0.4f);
  EXPECT_FLOAT_EQ(circle->bounciness, 0);
  EXPECT_FALSE(circle->isTrigger);
  auto* triangle = GameObject::Find("Triangle")->GetComponent<PolygonCollider2D>();
  ASSERT_NE(triangle, nullptr);
  EXPECT_EQ(triangle->points, (std::vector<Vector2>{{-0.2f, -0.2f}, {0.2f, -0.2f}, {0, 0.2f}}));
  EXPECT_EQ(triangle->attachedRigidbody(), nullptr);
  // Triangle counts too: a collider without a Rigidbody2D still gets a body in the world, though
  // its attachedRigidbody is null.
  EXPECT_EQ(engine.Physics().BodyCount(), 3);
}

struct BadField {
  const char* label;
  const char* component;  // JSON of one component
  const char* key;
};

void PrintTo(const BadField& c, std::ostream* os) { *os << c.label; }

class PhysicsBadFieldTest : public PhysicsTest, public ::testing::WithParamInterface<BadField> {};

// A try block rather than EXPECT_THROW, as the message is checked too: it must hold the object's
// name and the field, such as Thing: field "mass". FAIL leaves the test, so the body count is read
// only after an error and shows that a refused scene leaves no body behind.
TEST_P(PhysicsBadFieldTest, BadValueIsAnErrorNamingObjectAndField) {
  auto scene = nlohmann::ordered_json::parse(std::string(R"({"objects": [{"name": "Thing", "components": [)") +
                                             GetParam().component + "]}]}");
  try {
    SceneLoader::LoadScene(engine.GetScene(), scene, "test scene");
    FAIL() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Thing: field \"" + std::string(GetParam().key) + "\""), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(engine.Physics().BodyCount(), 0);
}

// NinePoints is convex and has one point more than Box2D's usual limit of 8; Concave dents inward
// at (1, 0.2); Collinear has its points on one line and so encloses no area.
INSTANTIATE_TEST_SUITE_P(
    Fields, PhysicsBadFieldTest,
    ::testing::Values(BadField{"UnknownBodyType", R"({"type": "Rigidbody2D", "bodyType": "floating"})", "bodyType"},
                      BadField{"ZeroMass", R"({"type": "Rigidbody2D", "mass": 0})", "mass"},
                      BadField{"ZeroRadius", R"({"type": "CircleCollider2D", "radius": 0})", "radius"},
                      BadField{"FlatBox", R"({"type": "BoxCollider2D", "size": [1, 0]})", "size"},
                      BadField{"TwoPoints", R"({"type": "PolygonCollider2D", "points": [[0, 0], [1, 0]]})", "points"},
                      BadField{"NinePoints",
                               R"({"type": "PolygonCollider2D", "points": [[1, 0], [0.7, 0.7], [0, 1], [-0.7, 0.7],
                                   [-1, 0], [-0.7, -0.7], [0, -1], [0.7, -0.7], [0.9, -0.4]]})",
                               "points"},
                      BadField{"Concave", R"({"type": "PolygonCollider2D",
                                             "points": [[0, 0], [2, 0], [1, 0.2], [2, 2], [0, 2]]})",
                               "points"},
                      BadField{"Collinear", R"({"type": "PolygonCollider2D", "points": [[0, 0], [1, 1], [2, 2]]})",
                               "points"},
                      BadField{"PointNotAPair", R"({"type": "PolygonCollider2D", "points": [[0, 0], [1], [2, 2]]})",
                               "points"}),
    [](const auto& info) { return std::string(info.param.label); });

// The flat outline is set by code, so the loader's check never sees it and the physics has to
// refuse it. Squashed has a proper size of 2 by 0.2, but a y scale of 0 takes its height away. The
// ball falls from 1 to -2 through both, which shows that neither left a shape behind.
TEST_F(PhysicsFieldsTest, ShapeWithoutAreaIsLoggedAndLeftOut) {
  auto ball = Ball("Ball", {0, 1}, {0, -3});
  auto flat = GameObject::Create("Flat");
  flat->AddComponent<PolygonCollider2D>()->points = {{0, 0}, {1, 0}, {2, 0}};
  auto squashed = Make({.name = "Squashed", .size = {2, 0.2f}});
  squashed->localScale = {1, 0, 1};
  Frames(60);
  EXPECT_TRUE(Log::Contains("Flat: the collider needs an outline with an area", Log::Level::Error));
  EXPECT_FALSE(Log::Contains("Squashed", Log::Level::Error)) << "a shape squashed by its scale is no error";
  EXPECT_TRUE(journal.empty());
  EXPECT_LT(ball->localPosition.y, -1);
}

}  // namespace
