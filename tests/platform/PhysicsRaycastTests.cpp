// Rays: the nearest solid collider on the asked layers, as the last step left the world.
#include "tests/platform/PhysicsTestObjects.h"

using namespace engine;
using namespace physics_test;

TEST_F(PhysicsTest, ARayMeetsTheNearestSolidColliderOnItsLayers) {
  engine.Physics().SetMetersPerUnit(4);  // hits come back in world units whatever Box2D sees
  Make({.name = "Sensor", .at = {0, 1}, .size = {2, 0.2f}, .trigger = true});
  GameObjectPtr other = Make({.name = "OtherLayer", .at = {0, 2}, .size = {2, 0.2f}});
  other->GetComponent<BoxCollider2D>()->layer = 4;
  Make({.name = "Wall", .at = {0, 3}, .size = {2, 0.2f}});
  Make({.name = "Far", .at = {0, 5}, .size = {2, 0.2f}});
  Frames(1);
  struct Case {
    const char* what;
    Vector2 direction;
    float distance;
    uint32_t layers;
    const char* hit;  // null: nothing
    float y;
  };
  const Case cases[] = {
      {"past the sensor and the other layer", {0, 1}, 10, Collider2D::LayerBit(0), "Wall", 2.9f},
      {"the other layer asked for", {0, 2}, 10, Collider2D::LayerBit(4), "OtherLayer", 1.9f},
      {"all layers", {0, 1}, 10, Collider2D::kAllLayers, "OtherLayer", 1.9f},
      {"too short", {0, 1}, 2.5f, Collider2D::LayerBit(0), nullptr, 0},
      {"away from them", {0, -1}, 10, Collider2D::kAllLayers, nullptr, 0},
      {"no direction", {0, 0}, 10, Collider2D::kAllLayers, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto hit = engine.Physics().Raycast({0.5f, 0}, c.direction, c.distance, c.layers);
    ASSERT_EQ(hit.has_value(), c.hit != nullptr);
    if (!hit) continue;
    EXPECT_EQ(hit->object->name, c.hit);
    EXPECT_NEAR(hit->point.x, 0.5f, 1e-4f);
    EXPECT_NEAR(hit->point.y, c.y, 1e-4f);
    EXPECT_NEAR(hit->distance, c.y, 1e-4f);
    EXPECT_NEAR(hit->normal.y, -1, 1e-5f) << "facing the ray";
  }
}
