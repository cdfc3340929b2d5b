#pragma once
// A convex polygon of 3 to 8 points, in the object's local units.
#include <vector>

#include "platform/physics/Collider2D.h"

namespace engine {

class PolygonCollider2D : public Behaviour<PolygonCollider2D, Collider2D> {
 public:
  static constexpr int kMaxPoints = 8;
  std::vector<Vector2> points;

  void ReadFields(FieldReader& fields) override;

 protected:
  b2Fixture* CreateFixture(b2Body& body, b2FixtureDef& def, Vector2 scale) override;
  bool ShapeChanged() const override { return points != builtPoints_; }

 private:
  std::vector<Vector2> builtPoints_;
};

}  // namespace engine
