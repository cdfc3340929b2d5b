#include "gameplay/Ball.h"

#include <algorithm>
#include <cmath>

#include "board/Game.h"
#include "gameplay/TouchScript.h"
#include "menus/ButtonActions.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(Ball);

namespace {
// Null when no controller is registered or it has no game, so callers check the result.
Game* CurrentGame() {
  TouchScript* controller = Settings::GetTouchScript();
  return controller ? controller->currentGame.get() : nullptr;
}

bool InSurvive() {
  Game* game = CurrentGame();
  return game && game->type == GameTypes::Survive;
}

// The pause panel that shows the ball count is hidden during play, where a lookup by name
// finds only what is shown.
engine::Text* BallCountText() {
  if (auto shown = engine::GameObject::Find("BallCountText")) return shown->GetComponent<engine::Text>();
  engine::GameObjectPtr pause = ButtonActions::GetPanel("PausePanel");
  if (!pause) return nullptr;
  for (engine::Text* label : pause->GetComponentsInChildren<engine::Text>(true))
    if (label->gameObject()->name == "BallCountText") return label;
  return nullptr;
}

// Takes out only the list entry; destroying the object is left to the caller. Returns false for a
// ball that is not listed, as survival shots are not.
bool RemoveFromVolley(engine::GameObject* ball) {
  auto& list = TouchScript::balls;
  auto it = std::find_if(list.begin(), list.end(), [ball](const engine::GameObjectPtr& b) { return b.get() == ball; });
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}
}  // namespace

void Ball::Awake() {
  readyToDel = false;
  y = gameObject()->localPosition.y;
  if (!rigid) rigid = gameObject()->GetComponent<engine::Rigidbody2D>();
}

void Ball::Destroy() { gameObject()->SetActive(false); }

void Ball::StartMove(engine::Vector2 touch) {
  if (rigid) {
    rigid->AddForce(touch, engine::ForceMode2D::Impulse);
    // An impulse changes velocity by its size divided by the mass, so a push of length 6 on a mass
    // of 2 flies at 3. KeepSpeed holds the ball to this value.
    flightSpeed_ = touch.Magnitude() / rigid->mass;
  }
  StartRoutine("GetCollider", GetCollider(0.01f));
}

engine::Routine Ball::GetCollider(float time) {
  co_await engine::WaitForSeconds{time};
  // A recall during the wait wins: going on would give the ball its colliders back, and it would
  // hit blocks on its way home.
  if (recalled_) co_return;
  // The body waits with its push for its colliders: a body without them would fly through
  // whatever it meets in its first frame (half a cell at the game's top speed).
  if (rigid) rigid->SetEnabled(true);
  SetCollidersEnabled(true);
}

void Ball::SetCollidersEnabled(bool enabled) {
  for (const auto& c : gameObject()->Components())
    if (auto* collider = dynamic_cast<engine::Collider2D*>(c.get())) collider->SetEnabled(enabled);
}

// Only marks and stops the ball; the way home is made by Glide, frame by frame, once firstEnter is
// true. Switching the colliders off is what keeps it from touching anything.
void Ball::Recall() {
  readyToDel = true;
  recalled_ = true;
  if (rigid) {
    rigid->SetVelocity({0, 0});
    rigid->SetAngularVelocity(0);
  }
  SetCollidersEnabled(false);
}

void Ball::Update() {
  engine::GameObject* self = gameObject();
  if (readyToDel && TouchScript::firstEnter) {
    Glide();
  } else if (!readyToDel) {
    Game* game = CurrentGame();
    // Stuck means that a ball has already landed, while this one is at exactly the height
    // LateUpdate stored and has no vertical speed. It gets a push down and to the left; in a main
    // level it also leaves the volley's list at once and is destroyed after kStuckDelay.
    const bool stuck = TouchScript::firstEnter && self->localPosition.y == y && rigid && rigid->velocity().y == 0;
    if (stuck) {
      rigid->AddForce({-2, -2});
      if (game && game->type == GameTypes::Main) {
        RemoveFromVolley(self);
        engine::Destroy(self, kStuckDelay);
      }
    }
    KeepSpeed();
  }
  if (std::abs(self->localPosition.x) > kEscapeLimit) Leave();
}

void Ball::Glide() {
  engine::GameObject* self = gameObject();
  if (rigid) {
    rigid->SetVelocity({0, 0});
    rigid->SetAngularVelocity(0);
  }
  const float targetX = TouchScript::startBall ? TouchScript::startBall->localPosition.x : self->localPosition.x;
  const float t = std::min(engine::Time::deltaTime() * kGlidePerSecond, 1.0f);
  engine::Vector3& p = self->localPosition;
  p = {p.x + (targetX - p.x) * t, p.y + (TouchScript::kLauncherHeight - p.y) * t, 0};
  // A ball that arrives ends there even without a new touch of the launcher: a recalled one
  // touches nothing, and one that landed while still touching it has no touch left to begin.
  if (std::abs(targetX - p.x) < 0.02f && std::abs(TouchScript::kLauncherHeight - p.y) < 0.02f) Leave();
}

void Ball::KeepSpeed() {
  // flightSpeed_ is 0 until StartMove has run, and a ball without a launch speed is left alone.
  // The check on m below avoids dividing by zero for a ball at rest.
  if (!rigid || !(flightSpeed_ > 0)) return;
  engine::Vector2 v = rigid->velocity();
  const float m = v.Magnitude();
  if (!(m > 1e-6f)) return;
  engine::Vector2 d = v / m;
  // Both parts are set so that the direction keeps length 1: (1, 0.03) becomes about (0.996,
  // 0.087), some 5 degrees. A perfectly level flight is turned downwards.
  if (std::abs(d.y) < kMinSteepness) {
    d.y = d.y > 0 ? kMinSteepness : -kMinSteepness;
    d.x = (d.x < 0 ? -1.0f : 1.0f) * std::sqrt(1 - kMinSteepness * kMinSteepness);
  }
  rigid->SetVelocity(d * flightSpeed_);
}

void Ball::LateUpdate() { y = gameObject()->localPosition.y; }

void Ball::Leave() {
  RemoveFromVolley(gameObject());
  engine::Destroy(gameObject());
}

// Erasing the item from the game's list is what claims it: a second ball no longer finds it there
// and gets false, even if the object itself can still be touched.
bool Ball::TakeItem(const engine::GameObjectPtr& item) {
  Game* game = CurrentGame();
  if (!game || !game->Items()) return false;
  auto& items = *game->Items();
  auto it = std::find(items.begin(), items.end(), item);
  if (it == items.end()) return false;
  items.erase(it);
  engine::Destroy(item);
  return true;
}

void Ball::OnContact(const engine::GameObjectPtr& other) {
  engine::GameObject* self = gameObject();
  Game* game = CurrentGame();
  if (other->CompareTag("Block")) {
    other->SendMessage("TakeDamage", 1);
    TouchScript::PointAdditor(1);
  } else if (other->CompareTag("Bottom")) {
    if (!TouchScript::firstEnter && !InSurvive() && TouchScript::startBall) {
      TouchScript::startBall->localPosition = {self->localPosition.x, TouchScript::kLauncherHeight, 0};
      TouchScript::startBall->SetActive(true);
      TouchScript::firstEnter = true;
    }
    readyToDel = true;
    if (rigid) {
      rigid->SetVelocity({0, 0});
      rigid->SetAngularVelocity(0);
    }
  } else if (other->CompareTag("DestroyBlock") || other->CompareTag("LineBlock")) {
    const bool line = other->CompareTag("LineBlock");
    blocks = game ? game->Blocks() : nullptr;
    // Taken first, so that a second ball in the same step finds it gone.
    const float h = other->localPosition.y;
    if (TakeItem(other) && blocks) {
      std::unique_lock<std::mutex> pass(locker, std::defer_lock);
      if (!line) pass.lock();
      for (const auto& block : blocks->Values()) {
        std::unique_lock<std::mutex> one(locker, std::defer_lock);
        if (line) one.lock();
        if (!engine::Exists(block) || !block->CompareTag("Block")) continue;
        if (line && block->localPosition.y != h) continue;
        block->SendMessage("TakeDamage", line ? 20 : 5);
        TouchScript::PointAdditor(line ? 10 : 5);
      }
    }
  } else if (other->CompareTag("AddBall")) {
    if (game && TakeItem(other)) {
      Settings::AddBallCount(*game);
      if (engine::Text* label = BallCountText()) label->text = "Balls: " + std::to_string(Settings::GetBallCount());
    }
  } else if (other->CompareTag("Ball")) {
    if (rigid) rigid->SetAngularVelocity(rigid->angularVelocity() + kSpinOnTouch);
  } else if (other->CompareTag("StartBall") && readyToDel) {
    // Only a ball coming home ends there: one still leaving it, or flying past it, flies on.
    {
      std::lock_guard<std::mutex> hold(locker);
      RemoveFromVolley(self);
    }
    engine::Destroy(self);
  }
  if (InSurvive()) engine::Destroy(self);
}
