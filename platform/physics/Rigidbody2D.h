#pragma once
// How an object's body moves and what it weighs. Its colliders are the shapes; without
// colliders the body still moves, touching nothing.
#include "platform/core/Math.h"
#include "platform/physics/Physics2D.h"
#include "platform/scene/Component.h"

namespace engine {

namespace physics {
struct Body;
}

enum class RigidbodyType2D { Dynamic, Kinematic, Static };
enum class ForceMode2D { Force, Impulse };

class Rigidbody2D : public Behaviour<Rigidbody2D> {
 public:
  Rigidbody2D() = default;
  // Settings only: the copy gets a body of its own when it goes live.
  Rigidbody2D(const Rigidbody2D& other);
  ~Rigidbody2D() override;

  // A change made by code takes effect at the next step.
  RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
  float gravityScale = 1;
  float mass = 1;
  float linearDrag = 0;
  float angularDrag = 0;
  bool bullet = false;
  bool fixedRotation = false;

  Vector2 velocity() const;
  void SetVelocity(Vector2 velocity);
  // Degrees per second, counter-clockwise.
  float angularVelocity() const;
  void SetAngularVelocity(float degreesPerSecond);
  // Force: acts for the duration of the next step, a single push. Impulse: changes the
  // velocity at once by impulse / mass. Only dynamic bodies respond.
  void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D::Force);

  void ReadFields(FieldReader& fields) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct Physics2D::Impl;
  struct Settings {
    RigidbodyType2D bodyType;
    float gravityScale, mass, linearDrag, angularDrag;
    bool bullet, fixedRotation;
    bool operator==(const Settings&) const = default;
  };
  Settings Wanted() const { return {bodyType, gravityScale, mass, linearDrag, angularDrag, bullet, fixedRotation}; }
  // Settings changed by code count for this body's own calls at once.
  void ApplySettings();
  void Leave();

  physics::Body* body_ = nullptr;
  Physics2D* world_ = nullptr;
  Settings applied_{};
  // Held until the body exists, then handed to it.
  Vector2 velocity_;
  float angularVelocity_ = 0;
  Vector2 pendingForce_;
};

}  // namespace engine
