#pragma once
// An axis-aligned box in the object's frame (it turns with the object).
#include "platform/physics/Collider2D.h"

namespace engine {

class BoxCollider2D : public Behaviour<BoxCollider2D, Collider2D> {
 public:
  Vector2 size{1, 1};

  void ReadFields(FieldReader& fields) override;

 protected:
  b2Fixture* CreateFixture(b2Body& body, b2FixtureDef& def, Vector2 scale) override;
  bool ShapeChanged() const override { return size != builtSize_; }

 private:
  Vector2 builtSize_;
};

}  // namespace engine
