#pragma once
// A ball of a volley (or a survival shot): its flight at a constant speed, what it does on
// contact, its return to the launcher and the end of balls that are stuck or escaped.
#include <mutex>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"

class BlockMap;
namespace engine {
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

class Ball : public engine::Behaviour<Ball> {
 public:
  Ball() = default;
  // A copy starts as a fresh ball: nothing of a flight carries over.
  Ball(const Ball& other) : engine::Behaviour<Ball>(other), damage(other.damage), force(other.force) {}

  engine::SpriteRenderer* ballStyle = nullptr;
  int damage = 1;
  engine::Rigidbody2D* rigid = nullptr;
  float force = 0;
  bool readyToDel = false;
  float y = 0;
  std::mutex locker;
  BlockMap* blocks = nullptr;

  static constexpr float kEscapeLimit = 4;
  static constexpr float kGlidePerSecond = 10;
  static constexpr float kSpinOnTouch = 10;
  static constexpr float kStuckDelay = 10;
  // Flights flatter than this (sine of the angle to the horizontal) are steepened, so that no
  // ball crawls from wall to wall.
  static constexpr float kMinSteepness = 0.087f;

  int GetDamage() const { return damage; }
  // Hides the ball; it stays in the scene.
  void Destroy();
  // The launch: `touch` as one push, then the colliders 0.01 s later; the ball stays on the
  // launcher until they come (its template's body starts disabled).
  void StartMove(engine::Vector2 touch);
  engine::Routine GetCollider(float time);
  // Flies straight back to the launcher, touching nothing on the way, and ends there.
  void Recall();
  float FlightSpeed() const { return flightSpeed_; }

  void Awake() override;
  void Update() override;
  void LateUpdate() override;
  void OnContact(const engine::GameObjectPtr& other) override;

 private:
  void Glide();
  void KeepSpeed();
  void SetCollidersEnabled(bool enabled);
  void Leave();
  // An item acts once, whichever ball reaches it first.
  bool TakeItem(const engine::GameObjectPtr& item);

  float flightSpeed_ = 0;
  bool recalled_ = false;
};
