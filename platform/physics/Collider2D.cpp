#include "platform/physics/Collider2D.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/scene/FieldReader.h"

namespace engine {
namespace {
// Box2D's default of 1 unit/s stops slow balls bouncing; the smaller of two fixtures wins.
constexpr float kBouncyRestitutionThreshold = 0.01f;
}  // namespace

Collider2D::Collider2D(const Collider2D& o)
    : Component(o),
      offset(o.offset),
      isTrigger(o.isTrigger),
      bounciness(o.bounciness),
      friction(o.friction),
      layer(o.layer),
      contactLayers(o.contactLayers) {}

Collider2D::~Collider2D() { Leave(); }

Rigidbody2D* Collider2D::attachedRigidbody() const {
  if (body_) return body_->rigidbody;
  return gameObject() ? gameObject()->GetComponent<Rigidbody2D>() : nullptr;
}

void Collider2D::ReadFields(FieldReader& fields) {
  fields.Read("offset", offset);
  fields.Read("isTrigger", isTrigger);
  // Above 1 a bounce adds speed, and balls would soon fly faster than a step can follow.
  fields.Read("bounciness", bounciness, 0, 1);
  fields.Read("friction", friction, 0, 100);
  fields.Read("layer", layer, 0, kLayers - 1);
  if (const auto* meets = fields.Raw("contactLayers")) {
    if (!meets->is_array()) fields.Fail("contactLayers", "must be a list of layers 0 to 15");
    // The list replaces the default of all layers: [0, 3] gives 9, and an empty list meets
    // nothing.
    contactLayers = 0;
    for (const auto& l : *meets) {
      // Compared before narrowing: 4294967296 is not layer 0.
      if (!l.is_number_integer() || l.get<int64_t>() < 0 || l.get<int64_t>() >= kLayers)
        fields.Fail("contactLayers", "must be a list of layers 0 to 15");
      contactLayers |= LayerBit(static_cast<int>(l.get<int64_t>()));
    }
  }
}

void Collider2D::OnEnable() {
  live_ = true;
  if (!body_) {
    Physics2D* world = Physics2D::Current();
    // Still without a body record, so the next OnEnable tries again.
    if (!world) return;
    world_ = world;
    body_ = world->impl_->Join(gameObject());
    body_->colliders.push_back(this);
  }
  Build(body_->scale.XY());
  world_->impl_->Refresh(body_);
}

void Collider2D::OnDisable() {
  live_ = false;
  if (!body_) return;
  Unbuild();
  world_->impl_->Refresh(body_);
}

void Collider2D::OnDestroy() { Leave(); }

void Collider2D::Leave() {
  live_ = false;
  if (!body_) return;
  // Goes first, because it reaches the fixture's body and world through the pointers cleared
  // below. A second Leave finds body_ null and does nothing.
  Unbuild();
  physics::Body* rec = body_;
  Physics2D::Impl* world = world_->impl_.get();
  body_ = nullptr;
  world_ = nullptr;
  std::erase(rec->colliders, this);
  world->Leave(rec);
}

void Collider2D::Build(Vector2 scale) {
  world_->impl_->RequireUnlocked();
  b2FixtureDef def;
  def.friction = friction;
  def.restitution = bounciness;
  if (bounciness > 0) def.restitutionThreshold = kBouncyRestitutionThreshold;
  def.isSensor = isTrigger;
  def.filter.categoryBits = static_cast<uint16_t>(LayerBit(layer & (kLayers - 1)));
  def.filter.maskBits = static_cast<uint16_t>(contactLayers & kAllLayers);
  def.density = 1;  // the Rigidbody2D's mass replaces the total
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  built_ = CurrentSurface();
  fixture_ = CreateFixture(*body_->body, def, scale * world_->impl_->metersPerUnit);
  if (onGrid_) world_->impl_->gridCircles.push_back(this);
  body_->moved = true;  // the overlap pass must look at the new shape
}

void Collider2D::PutOnGrid(Vector2 centre, float radius) {
  onGrid_ = true;
  gridCentre_ = centre;
  gridRadius_ = radius;
}

void Collider2D::Unbuild() {
  if (onGrid_) {
    onGrid_ = false;
    std::erase(world_->impl_->gridCircles, this);
  }
  if (!fixture_) return;
  world_->impl_->RequireUnlocked();
  body_->body->DestroyFixture(fixture_);
  fixture_ = nullptr;
  body_->moved = true;  // and drop touches the old shape had
}

bool Collider2D::Fits(Vector2 centre, float radius) const {
  const float reach = std::hypot(centre.x, centre.y);
  // Negated, so that a NaN fails as well.
  if (!(radius <= kMaxShapeMeters && reach <= kMaxShapeMeters)) {
    ReportBadShape("a shape within 10000 meters of its object's centre (metersPerUnit and scales included)");
    return false;
  }
  // A shape of radius 0.5 may have its centre up to 50 meters away.
  if (reach > kMaxReach * radius) {
    ReportBadShape("a shape no further from its object's centre than 100 times its own size");
    return false;
  }
  return true;
}

void Collider2D::ReportBadShape(const char* what) const {
  Log::Error((gameObject() ? gameObject()->Path() : std::string("a collider")) + ": the collider needs " + what);
}

}  // namespace engine
