#pragma once
// What the colliders share: offset, trigger flag, surface and layer. Sizes are in the object's
// local units and follow its world scale. The enabled flag turns the collider on and off.
#include <cstdint>

#include "platform/core/Math.h"
#include "platform/physics/Physics2D.h"
#include "platform/scene/Component.h"

class b2Body;
class b2Fixture;
struct b2FixtureDef;

namespace engine {

class Rigidbody2D;
namespace physics {
struct Body;
}

class Collider2D : public Component {
 public:
  Collider2D() = default;
  // Settings only: the copy gets a fixture of its own when it goes live.
  Collider2D(const Collider2D& other);
  ~Collider2D() override;

  // A change made by code takes effect at the next step.
  Vector2 offset;
  bool isTrigger = false;
  float bounciness = 0;  // restitution
  float friction = 0.4f;
  // Two colliders meet (touch, and report it) only when each one's layer is among the
  // other's contactLayers: a bit per layer, 0 to 15.
  int layer = 0;
  uint32_t contactLayers = kAllLayers;
  static constexpr int kLayers = 16;
  static constexpr uint32_t kAllLayers = 0xFFFF;
  static uint32_t LayerBit(int layer) { return uint32_t{1} << layer; }

  // The Rigidbody2D of this object, null for a static collider.
  Rigidbody2D* attachedRigidbody() const;

  void ReadFields(FieldReader& fields) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // Adds the shape at world scale `scale` with `def`'s material; null when the shape has no
  // area at that scale.
  virtual b2Fixture* CreateFixture(b2Body& body, b2FixtureDef& def, Vector2 scale) = 0;
  // Whether the shape's own settings differ from those of the last CreateFixture.
  virtual bool ShapeChanged() const = 0;
  // Logs a shape that cannot be built although the scale would allow it.
  void ReportBadShape(const char* what) const;
  // Instead of a fixture (CreateFixture then returns null): a circle that the world tests
  // against the other grid circles itself (see CircleCollider2D::grid). Meters, body frame.
  void PutOnGrid(Vector2 centre, float radius);
  // Whether Box2D can take a shape reaching `radius` around `centre` (meters, in the body's
  // frame); logs why not. Box2D's assertions stop the program on shapes too large for a float,
  // and on shapes so small for their distance from the body's origin that the body's turning
  // inertia rounds to nothing.
  bool Fits(Vector2 centre, float radius) const;
  static constexpr float kMaxShapeMeters = 1e4f;
  static constexpr float kMaxReach = 100;  // the centre's distance from the origin, in radii

 private:
  friend struct Physics2D::Impl;
  struct Surface {
    Vector2 offset;
    bool isTrigger;
    float bounciness, friction;
    int layer;
    uint32_t contactLayers;
    bool operator==(const Surface&) const = default;
  };
  Surface CurrentSurface() const { return {offset, isTrigger, bounciness, friction, layer, contactLayers}; }
  bool Changed() const { return CurrentSurface() != built_ || ShapeChanged(); }
  void Build(Vector2 scale);
  void Unbuild();
  void Leave();

  physics::Body* body_ = nullptr;
  Physics2D* world_ = nullptr;
  b2Fixture* fixture_ = nullptr;
  bool live_ = false;
  Surface built_{};
  bool onGrid_ = false;
  Vector2 gridCentre_;
  float gridRadius_ = 0;
};

}  // namespace engine
