// Grid circles: triggers that the world tests against one another itself, out of Box2D's sight.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "tests/platform/PhysicsTestObjects.h"

using namespace physics_test;

namespace {
class PhysicsGridTest : public PhysicsTest {
 protected:
  GameObjectPtr GridBall(const std::string& name, Vector2 at, Vector2 velocity, float radius = 0.1f) {
    return Make({.name = name,
                 .at = at,
                 .shape = Shape::Circle,
                 .size = {2 * radius, 2 * radius},
                 .body = RigidbodyType2D::Dynamic,
                 .trigger = true,
                 .friction = 0,
                 .velocity = velocity,
                 .grid = true});
  }
};
}  // namespace

TEST_F(PhysicsGridTest, CirclesThatMeetReportOncePerTouchAndPassThrough) {
  // Left of the origin, where the grid's cells have negative numbers.
  auto a = GridBall("A", {-3, -2}, {4, 0});
  auto b = GridBall("B", {-1, -2}, {-4, 0});
  Frames(30);
  EXPECT_EQ(Count("A", "B"), 1);
  EXPECT_EQ(Count("B", "A"), 1);
  EXPECT_NEAR(Body(a).velocity().x, 4, 1e-4f) << "a grid circle pushes nothing";
  EXPECT_GT(a->localPosition.x, b->localPosition.x) << "they passed through one another";

  // Apart, then together again: a second touch.
  Body(a).SetVelocity({-4, 0});
  Body(b).SetVelocity({4, 0});
  Frames(30);
  EXPECT_EQ(Count("A", "B"), 2);

  // While they overlap, switching one off and on again is a new touch, as for any collider.
  Body(a).SetVelocity({0, 0});
  Body(b).SetVelocity({0, 0});
  b->localPosition = a->localPosition;
  Frames(2);
  EXPECT_EQ(Count("A", "B"), 3);
  b->GetComponent<CircleCollider2D>()->SetEnabled(false);
  Frames(2);
  b->GetComponent<CircleCollider2D>()->SetEnabled(true);
  Frames(2);
  EXPECT_EQ(Count("A", "B"), 4);
}

TEST_F(PhysicsGridTest, BoxTwoDNeverSeesThemAndLayersStillKeepThemApart) {
  auto a = GridBall("A", {-1, 0}, {4, 0});
  Make({.name = "Wall", .at = {1, 0}, .size = {0.2f, 4}});
  auto b = GridBall("B", {3, 0}, {-4, 0});
  auto* bc = b->GetComponent<CircleCollider2D>();
  bc->layer = 2;
  bc->contactLayers = Collider2D::LayerBit(2);
  Frames(40);
  EXPECT_EQ(Count("A", "Wall"), 0) << "only grid circles meet grid circles";
  EXPECT_GT(a->localPosition.x, 1.5f) << "A flew through the wall";
  EXPECT_EQ(Count("A", "B"), 0) << "B meets only layer 2, A is on layer 0";
}

TEST_F(PhysicsGridTest, EveryOverlappingPairIsFoundWhateverTheSizesAndPlaces) {
  // Circles of mixed sizes scattered over both sides of the origin, against every pair tested.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> place(-3, 3), size(0.02f, 0.6f);
  struct Circle {
    Vector2 at;
    float radius;
  };
  std::vector<Circle> circles;
  for (int i = 0; i < 120; ++i) {
    circles.push_back({{place(random), place(random)}, size(random)});
    GridBall(std::to_string(i), circles.back().at, {0, 0}, circles.back().radius);
  }
  Frames(1);
  std::set<std::string> expected, reported(journal.begin(), journal.end());
  for (size_t i = 0; i < circles.size(); ++i)
    for (size_t j = 0; j < circles.size(); ++j)
      if (i != j && (circles[i].at - circles[j].at).Magnitude() < circles[i].radius + circles[j].radius - 1e-4f)
        expected.insert(std::to_string(i) + "<-" + std::to_string(j));
  ASSERT_GT(expected.size(), 50u);
  std::erase_if(reported, [&](const std::string& r) { return !expected.count(r); });
  EXPECT_EQ(reported, expected);
  EXPECT_EQ(journal.size(), expected.size()) << "each touch once";
}
