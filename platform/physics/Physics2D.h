#pragma once
// The physics world of the scene (Box2D 2.4).
//
// Every object with a Rigidbody2D or a collider has one body; its colliders are its fixtures,
// sized by the object's world scale. A collider without a Rigidbody2D on its object makes a
// static body. Objects moved by code are teleported before the step; after it, moving bodies
// write their place back to their objects. Contacts (begin only, once per touch) go to every
// live component of both objects after the step, through Component::OnContact.
#include <memory>

#include "platform/core/Math.h"

namespace engine {

class Physics2D {
 public:
  Physics2D();
  ~Physics2D();
  Physics2D(const Physics2D&) = delete;
  Physics2D& operator=(const Physics2D&) = delete;
  static Physics2D* Current();

  // One step of `dt` seconds (capped so a stalled frame cannot tunnel), with the contacts it
  // produced reported to the components of both objects afterwards. No step for dt <= 0.
  void Step(float dt);
  static constexpr float kMaxStep = 1.0f / 30.0f;
  static constexpr int kVelocityIterations = 8;
  static constexpr int kPositionIterations = 3;

  // World gravity in units/s², (0, 0) unless set; each body scales it by its gravityScale.
  Vector2 gravity() const;
  void SetGravity(Vector2 gravity);

  // Bodies in the world, enabled or not.
  int BodyCount() const;

  struct Impl;

 private:
  friend class Rigidbody2D;
  friend class Collider2D;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
