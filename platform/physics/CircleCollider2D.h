#pragma once
// A circle; its radius scales by the larger of the object's world scales.
#include "platform/physics/Collider2D.h"

namespace engine {

class CircleCollider2D : public Behaviour<CircleCollider2D, Collider2D> {
 public:
  float radius = 0.5f;
  // A trigger that meets only other grid circles. Box2D never sees it: after each step the world
  // finds the grid circles that overlap through a uniform grid of their size, so thousands of
  // them cost a few microseconds, where as sensors Box2D would pair every two that come near.
  // Touches are reported as any other (begin only, once per touch, layers honoured).
  bool grid = false;

  void ReadFields(FieldReader& fields) override;

 protected:
  b2Fixture* CreateFixture(b2Body& body, b2FixtureDef& def, Vector2 scale) override;
  bool ShapeChanged() const override { return radius != builtRadius_ || grid != builtGrid_; }

 private:
  float builtRadius_ = 0;
  bool builtGrid_ = false;
};

}  // namespace engine
