// Layers that keep colliders apart, the solver's unit size, and sub-steps that keep up with
// game time.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/Time.h"
#include "platform/physics/Physics2D.h"
#include "tests/platform/PhysicsTestObjects.h"

using namespace physics_test;

namespace {
void SetLayer(const GameObjectPtr& o, int layer, std::initializer_list<int> meets) {
  auto* c = o->GetComponent<Collider2D>();
  c->layer = layer;
  c->contactLayers = 0;
  for (int l : meets) c->contactLayers |= Collider2D::LayerBit(l);
}
}  // namespace

TEST_F(PhysicsTest, CollidersMeetOnlyWhereEachOnesLayerIsAmongTheOthersContactLayers) {
  // Two balls flying into each other on layers that do not meet pass through without a word;
  // a ball of a layer the wall meets bounces off it.
  auto a = Ball("A", {-1, 0}, {4, 0});
  auto b = Ball("B", {1, 0}, {-4, 0});
  SetLayer(a, 1, {0});
  SetLayer(b, 1, {0});
  Make({.name = "Wall", .at = {3, 0}, .size = {0.2f, 4}});
  Frames(70);
  EXPECT_EQ(Count("A", "B"), 0);
  EXPECT_GT(a->localPosition.x, 0.9f) << "A flew on through B";
  EXPECT_EQ(Count("A", "Wall"), 1);
  EXPECT_LT(Body(a).velocity().x, 0) << "and bounced off the wall";

  // A sensor pair that meets only its own layer reports the touch and deflects nothing.
  journal.clear();
  auto c = Ball("C", {-1, 1}, {4, 0});
  auto d = Make({.name = "D", .at = {0, 1}, .shape = Shape::Circle, .size = {0.2f, 0.2f},
                 .body = RigidbodyType2D::Dynamic, .trigger = true});
  SetLayer(c, 2, {2});
  SetLayer(d, 2, {2});
  Frames(20);
  EXPECT_EQ(Count("C", "D"), 1);
  EXPECT_NEAR(Body(c).velocity().x, 4, 1e-4f);
}

TEST_F(PhysicsTest, MovedStaticBodiesOnLayersThatDoNotMeetAreNotReported) {
  auto edge = Make({.name = "Edge", .at = {0, -2}, .size = {4, 0.2f}});
  auto block = Make({.name = "Block", .at = {0, 0}, .size = {0.5f, 0.5f}});
  SetLayer(block, 3, {1});
  Frames(1);
  block->localPosition = {0, -1.9f};
  Frames(2);
  EXPECT_EQ(Count("Edge", "Block"), 0);

  SetLayer(block, 3, {0});  // a change by code takes effect at the next step
  Frames(2);
  EXPECT_EQ(Count("Edge", "Block"), 1);
}

// The same scene in Box2D units of 1 and of 5 per world unit moves and bounces identically in
// world units.
TEST_F(PhysicsTest, TheSolversUnitSizeDoesNotShowInWorldUnits) {
  struct Outcome {
    Vector3 place;
    float speed;
    int bounces;
  };
  auto run = [&](float metersPerUnit) {
    engine.Physics().SetMetersPerUnit(metersPerUnit);
    journal.clear();
    auto left = Make({.name = "Left", .at = {-0.5f, 0}, .size = {0.05f, 2}});
    auto right = Make({.name = "Right", .at = {0.5f, 0}, .size = {0.05f, 2}});
    auto ball = Ball("Ball", {0, 0}, {0.9f, 0.35f}, 0.03f);
    Frames(90);
    Outcome out{ball->localPosition, Body(ball).velocity().Magnitude(), Count("Ball", "Left") + Count("Ball", "Right")};
    for (auto& o : {left, right, ball}) engine.GetScene().DestroyImmediate(o);
    return out;
  };
  Outcome one = run(1), five = run(5);
  EXPECT_EQ(engine.Physics().metersPerUnit(), 5);
  EXPECT_NEAR(one.place.x, five.place.x, 2e-3f);
  EXPECT_NEAR(one.place.y, five.place.y, 2e-3f);
  EXPECT_NEAR(one.speed, five.speed, 1e-3f);
  EXPECT_GE(one.bounces, 2);
  EXPECT_EQ(one.bounces, five.bounces);
}

TEST_F(PhysicsTest, UnitSizeChangesOnlyInAnEmptyWorldAndMustBePositive) {
  EXPECT_THROW(engine.Physics().SetMetersPerUnit(0), std::invalid_argument);
  EXPECT_THROW(engine.Physics().SetMetersPerUnit(-2), std::invalid_argument);
  engine.Physics().SetGravity({0, -1});
  engine.Physics().SetMetersPerUnit(4);
  EXPECT_NEAR(engine.Physics().gravity().y, -1, 1e-6f) << "gravity stays the same in world units";
  Make({.name = "Floor"});
  EXPECT_THROW(engine.Physics().SetMetersPerUnit(2), std::logic_error);
}

TEST_F(PhysicsTest, SubStepsKeepUpWithGameTimeAndStopFastBallsAtThinWalls) {
  // Three times the game speed: frames of 0.05 s, in three sub-steps each.
  Time::SetTimeScale(3);
  auto ball = Ball("Ball", {0, 0}, {0, 30}, 0.05f);
  ball->GetComponent<Rigidbody2D>()->gravityScale = 0;
  Frames(1);
  EXPECT_NEAR(ball->localPosition.y, 30 * 0.05f, 1e-3f) << "the physics ran the whole frame";

  Make({.name = "Thin", .at = {0, 4}, .size = {2, 0.02f}});
  Frames(10);
  Time::SetTimeScale(1);
  EXPECT_EQ(Count("Ball", "Thin"), 1);
  EXPECT_LT(ball->localPosition.y, 4) << "the ball never passed the wall";
}
