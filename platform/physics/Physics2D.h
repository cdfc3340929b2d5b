#pragma once
// The physics world of the scene (Box2D 2.4).
//
// Every object with a Rigidbody2D or a collider has one body; its colliders are its fixtures,
// sized by the object's world scale. A collider without a Rigidbody2D on its object makes a
// static body. Objects moved by code are teleported before the step; after it, moving bodies
// write their place back to their objects. Contacts (begin only, once per touch) go to every
// live component of both objects after the step, through Component::OnContact.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/Math.h"

namespace engine {

class GameObject;

// Where a ray first meets a collider: the point and the surface's outward normal (world units),
// the distance along the ray, and the collider's object.
struct RaycastHit2D {
  Vector2 point, normal;
  float distance = 0;
  GameObject* object = nullptr;
};

class Physics2D {
 public:
  Physics2D();
  ~Physics2D();
  Physics2D(const Physics2D&) = delete;
  Physics2D& operator=(const Physics2D&) = delete;
  static Physics2D* Current();

  // Advances `dt` seconds in sub-steps of at most kMaxStep, so that a fast ball (or a game
  // sped up by its time scale) cannot tunnel; contacts are reported to the components of both
  // objects after each sub-step. More than kMaxSubSteps would be needed only by a stalled
  // frame: the time beyond them is dropped. No step for dt <= 0.
  void Step(float dt);
  static constexpr float kMaxStep = 1.0f / 60.0f;
  static constexpr int kMaxSubSteps = 8;
  static constexpr int kVelocityIterations = 8;
  static constexpr int kPositionIterations = 3;

  // World gravity in units/s², (0, 0) unless set; each body scales it by its gravityScale.
  Vector2 gravity() const;
  void SetGravity(Vector2 gravity);

  // The first solid (not trigger) collider on one of `layers` (a bit per layer) that the ray from
  // `origin` along `direction` meets within `distance`, as the last step left the world.
  std::optional<RaycastHit2D> Raycast(Vector2 origin, Vector2 direction, float distance, uint32_t layers) const;

  // Bodies in the world, enabled or not.
  int BodyCount() const;
  // Whether a body in the world moves by itself (an awake dynamic body, a kinematic one with a
  // velocity): the next step will move something.
  bool Moving() const;

  // Box2D is tuned for moving bodies of 0.1 to 10 units; a scene whose world units are much
  // smaller or larger than that gives the solver its comfortable size through this factor.
  // Everything the engine reports stays in world units. Only while the world has no body.
  float metersPerUnit() const;
  void SetMetersPerUnit(float metersPerUnit);

  struct Impl;

 private:
  friend class Rigidbody2D;
  friend class Collider2D;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
