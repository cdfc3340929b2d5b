/*
 * Builds a box's Box2D fixture from its size, offset and the scale handed in by Collider2D. The
 * size of the last attempt is kept, so that ShapeChanged can compare.
 */
#include "platform/physics/BoxCollider2D.h"

#include <cmath>

#include <box2d/box2d.h>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"

namespace engine {
namespace {
// Below this half extent a box has too little area for Box2D's mass computation.
constexpr float kMinHalfExtent = 0.001f;
}  // namespace

REGISTER_COMPONENT(BoxCollider2D);

void BoxCollider2D::ReadFields(FieldReader& fields) {
  Collider2D::ReadFields(fields);
  fields.Read("size", size);
  if (!(size.x > 0 && size.y > 0)) fields.Fail("size", "must be above 0 in both directions");
}

b2Fixture* BoxCollider2D::CreateFixture(b2Body& body, b2FixtureDef& def, Vector2 scale) {
  builtSize_ = size;
  float hx = std::abs(size.x * scale.x) / 2, hy = std::abs(size.y * scale.y) / 2;
  // Negated, so that a NaN is refused too.
  if (!(hx >= kMinHalfExtent && hy >= kMinHalfExtent)) {
    // Only a bad size is logged; a scale of 0 quietly gives no fixture.
    if (scale.x != 0 && scale.y != 0 && !(size.x > 0 && size.y > 0)) ReportBadShape("a size above 0");
    return nullptr;
  }
  const Vector2 centre{offset.x * scale.x, offset.y * scale.y};
  // The corner is the furthest point: half extents 3 and 4 reach 5 meters.
  if (!Fits(centre, std::hypot(hx, hy))) return nullptr;
  b2PolygonShape shape;
  shape.SetAsBox(hx, hy, {centre.x, centre.y}, 0);
  def.shape = &shape;
  return body.CreateFixture(&def);
}

}  // namespace engine
