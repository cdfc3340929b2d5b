#include "platform/physics/CircleCollider2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"

namespace engine {

REGISTER_COMPONENT(CircleCollider2D);

void CircleCollider2D::ReadFields(FieldReader& fields) {
  Collider2D::ReadFields(fields);
  fields.Read("radius", radius);
  if (!(radius > 0)) fields.Fail("radius", "must be above 0");
  fields.Read("grid", grid);
  if (grid && !isTrigger) fields.Fail("grid", "is for triggers: a grid circle pushes nothing (set isTrigger)");
}

b2Fixture* CircleCollider2D::CreateFixture(b2Body& body, b2FixtureDef& def, Vector2 scale) {
  builtRadius_ = radius;
  builtGrid_ = grid;
  float grow = std::max(std::abs(scale.x), std::abs(scale.y));
  if (!(radius * grow > 0)) {
    if (grow > 0) ReportBadShape("a radius above 0");
    return nullptr;
  }
  const Vector2 centre{offset.x * scale.x, offset.y * scale.y};
  if (!Fits(centre, radius * grow)) return nullptr;
  if (grid) {
    PutOnGrid(centre, radius * grow);
    return nullptr;
  }
  b2CircleShape shape;
  shape.m_radius = radius * grow;
  shape.m_p = {centre.x, centre.y};
  def.shape = &shape;
  return body.CreateFixture(&def);
}

}  // namespace engine
