/*
 * Lets a scene object move by physics, passing settings, velocities and forces to the body it
 * shares with its colliders. Until that body exists, velocities and forces are held in members;
 * the first OnEnable that finds a world joins it and hands them over. From then on the calls go
 * straight to Box2D, converting units to meters and degrees to radians. Disabling keeps the
 * membership, and only destruction gives it up.
 */
#include "platform/physics/Rigidbody2D.h"

#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"

namespace engine {

REGISTER_COMPONENT(Rigidbody2D);

// The body, the applied settings and any held velocity or force stay behind; two components with
// one body would both try to leave it.
Rigidbody2D::Rigidbody2D(const Rigidbody2D& o)
    : Behaviour(o),
      bodyType(o.bodyType),
      gravityScale(o.gravityScale),
      mass(o.mass),
      linearDrag(o.linearDrag),
      angularDrag(o.angularDrag),
      bullet(o.bullet),
      fixedRotation(o.fixedRotation) {}

// Harmless after OnDestroy, because Leave does nothing once the body pointer is null.
Rigidbody2D::~Rigidbody2D() { Leave(); }

void Rigidbody2D::ApplySettings() {
  // Must precede a velocity or force: Box2D ignores both on a static body, so code that sets
  // bodyType to Dynamic and then calls SetVelocity needs the new type in place first.
  if (body_ && Wanted() != applied_) world_->impl_->Refresh(body_);
}

Vector2 Rigidbody2D::velocity() const {
  if (!body_) return velocity_;
  b2Vec2 v = body_->body->GetLinearVelocity();
  return Vector2{v.x, v.y} / world_->impl_->metersPerUnit;
}

void Rigidbody2D::SetVelocity(Vector2 v) {
  ApplySettings();
  if (body_) {
    const float m = world_->impl_->metersPerUnit;
    body_->body->SetLinearVelocity({v.x * m, v.y * m});
  } else
    velocity_ = v;
}

float Rigidbody2D::angularVelocity() const {
  return body_ ? body_->body->GetAngularVelocity() * physics::kDegreesPerRadian : angularVelocity_;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
  ApplySettings();
  if (body_)
    body_->body->SetAngularVelocity(degreesPerSecond / physics::kDegreesPerRadian);
  else
    angularVelocity_ = degreesPerSecond;
}

void Rigidbody2D::AddForce(Vector2 force, ForceMode2D mode) {
  ApplySettings();
  if (!body_) {
    // Matches Box2D, where forces and impulses act on dynamic bodies only. An impulse becomes
    // velocity right away: 6 at mass 2 adds 3 units per second. Forces add up until the body
    // exists.
    if (bodyType != RigidbodyType2D::Dynamic) return;
    if (mode == ForceMode2D::Force)
      pendingForce_ = pendingForce_ + force;
    else
      velocity_ = velocity_ + force / (mass > 0 ? mass : 1.0f);
    return;
  }
  // Box2D clears forces after every step, so a force is a push for exactly one step.
  const b2Vec2 f{force.x * world_->impl_->metersPerUnit, force.y * world_->impl_->metersPerUnit};
  if (mode == ForceMode2D::Force)
    body_->body->ApplyForceToCenter(f, true);
  else
    body_->body->ApplyLinearImpulseToCenter(f, true);
}

void Rigidbody2D::ReadFields(FieldReader& fields) {
  // Without the field, the current type stays.
  if (fields.Has("bodyType")) {
    std::string type;
    fields.Read("bodyType", type);
    if (type == "dynamic")
      bodyType = RigidbodyType2D::Dynamic;
    else if (type == "kinematic")
      bodyType = RigidbodyType2D::Kinematic;
    else if (type == "static")
      bodyType = RigidbodyType2D::Static;
    else
      fields.Fail("bodyType", "must be \"dynamic\", \"kinematic\" or \"static\"");
  }
  fields.Read("gravityScale", gravityScale, -1000, 1000);
  // A tiny mass leaves the body's turning inertia to rounding, which Box2D asserts against.
  fields.Read("mass", mass, 0.001f, 100000);
  fields.Read("linearDrag", linearDrag, 0, 1000);
  fields.Read("angularDrag", angularDrag, 0, 1000);
  fields.Read("bullet", bullet);
  fields.Read("fixedRotation", fixedRotation);
}

void Rigidbody2D::OnEnable() {
  // Enabled again after OnDisable: the membership was kept, so the body only has to take part once
  // more.
  if (body_) {
    body_->rigidbodyLive = true;
    world_->impl_->Refresh(body_);
    return;
  }
  Physics2D* world = Physics2D::Current();
  // Without a world, the held velocity and force wait for a later OnEnable.
  if (!world) return;
  physics::Body* rec = world->impl_->Join(gameObject());
  // This component keeps a null body pointer, so its calls touch only its own members and its
  // Leave does not disturb the first one.
  if (rec->rigidbody) {
    Log::Error(gameObject()->Path() + ": a second Rigidbody2D on one object is ignored");
    return;
  }
  world_ = world;
  body_ = rec;
  rec->rigidbody = this;
  rec->rigidbodyLive = true;
  // Join creates the body static, and Box2D drops velocities set on a static body, so the type has
  // to be applied before the values below.
  world_->impl_->Refresh(rec);
  // What was set before the body existed.
  b2Body* b = rec->body;
  const float m = world_->impl_->metersPerUnit;
  b->SetLinearVelocity({velocity_.x * m, velocity_.y * m});
  b->SetAngularVelocity(angularVelocity_ / physics::kDegreesPerRadian);
  if (pendingForce_ != Vector2{}) b->ApplyForceToCenter({pendingForce_.x * m, pendingForce_.y * m}, true);
  // The body holds these values now; leftovers would be handed over again if this component joined
  // anew.
  velocity_ = {};
  angularVelocity_ = 0;
  pendingForce_ = {};
}

void Rigidbody2D::OnDisable() {
  if (!body_) return;
  // Refresh looks only at this flag when a Rigidbody2D is present, so live colliders drop out of
  // the world along with it.
  body_->rigidbodyLive = false;
  world_->impl_->Refresh(body_);
}

void Rigidbody2D::OnDestroy() { Leave(); }

void Rigidbody2D::Leave() {
  if (!body_) return;
  physics::Body* rec = body_;
  Physics2D::Impl* world = world_->impl_.get();
  // All links are cut before the world is told, since it frees the record when no collider
  // remains. If one does, the body carries on as a static one.
  body_ = nullptr;
  world_ = nullptr;
  rec->rigidbody = nullptr;
  rec->rigidbodyLive = false;
  world->Leave(rec);
}

}  // namespace engine
