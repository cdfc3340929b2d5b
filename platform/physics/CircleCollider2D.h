#pragma once
// A circle; its radius scales by the larger of the object's world scales.
#include "platform/physics/Collider2D.h"

namespace engine {

class CircleCollider2D : public Behaviour<CircleCollider2D, Collider2D> {
 public:
  float radius = 0.5f;

  void ReadFields(FieldReader& fields) override;

 protected:
  b2Fixture* CreateFixture(b2Body& body, b2FixtureDef& def, Vector2 scale) override;
  bool ShapeChanged() const override { return radius != builtRadius_; }

 private:
  float builtRadius_ = 0;
};

}  // namespace engine
