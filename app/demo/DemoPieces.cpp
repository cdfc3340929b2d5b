#include "app/demo/DemoPieces.h"

#include <algorithm>
#include <cmath>

#include "app/demo/DemoGame.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"

namespace demo {
using namespace engine;

REGISTER_COMPONENT(DemoBlock);
REGISTER_COMPONENT(DemoItem);
REGISTER_COMPONENT(DemoBall);

namespace {
struct Band {
  int upTo;
  const char* colour;
  Color tint, label;
};
// Pale blocks are nearly spent, red ones take a while.
const Band kBands[] = {
    {3, "white", {0.85f, 0.9f, 1.0f, 1}, {0.16f, 0.2f, 0.32f, 1}},
    {7, "yellow", {1.0f, 0.8f, 0.3f, 1}, {0.36f, 0.2f, 0.02f, 1}},
    {1 << 30, "red", {1.0f, 0.42f, 0.45f, 1}, {1, 1, 1, 1}},
};
}  // namespace

void DemoBlock::SetHealth(int value) {
  health = value;
  GameObject* o = gameObject();
  const Band* band = &kBands[0];
  for (const auto& b : kBands)
    if (health <= b.upTo) {
      band = &b;
      break;
    }
  tint = band->tint;
  if (auto* sr = o->GetComponent<SpriteRenderer>(); sr && sr->sprite) {
    // Keep the shape, change the colour: "Figures/red_hexagon" -> "Figures/yellow_hexagon".
    std::string name = sr->sprite->name();
    std::string shape = name.substr(name.find('_') + 1);
    if (auto s = Sprite::Load(std::string("Figures/") + band->colour + "_" + shape)) sr->sprite = s;
  }
  if (auto* label = o->GetComponentInChildren<TextMesh>(true)) {
    label->text = std::to_string(std::max(0, health));
    label->color = band->label;
  }
}

bool DemoBlock::HandleMessage(const std::string& method, int argument) {
  if (method != "TakeDamage") return false;
  SetHealth(health - argument);
  if (DemoGame* game = DemoGame::Current()) game->AddScore(argument);
  if (health <= 0) {
    if (DemoGame* game = DemoGame::Current()) game->Burst(gameObject()->Position(), tint, 0);
    Destroy(gameObject());
    return true;
  }
  if (auto* hit = gameObject()->GetComponent<AudioSource>(); hit && !(DemoGame::Current() && DemoGame::Current()->Muted()))
    hit->Play();
  // A hit during a squash starts it again from the same resting size.
  if (!punching_) rest_ = gameObject()->localScale;
  StopRoutine("Punch");
  StartRoutine("Punch", Punch());
  return true;
}

void DemoBlock::OnContact(const GameObjectPtr& other) {
  if (other && other->CompareTag("Ball") && health > 0) gameObject()->SendMessage("TakeDamage", 1);
}

Routine DemoBlock::Punch() {
  // A short squash: the block gives a little under the hit and springs back.
  punching_ = true;
  GameObject* o = gameObject();
  static constexpr float kTime = 0.14f;
  for (float t = 0; t < kTime;) {
    o->localScale = rest_ * (1 - 0.1f * std::sin(t / kTime * 3.14159f));
    co_await NextFrame{};
    t += Time::deltaTime();
  }
  o->localScale = rest_;
  punching_ = false;
}

void DemoBlock::ReadFields(FieldReader& f) { f.Read("health", health); }

void DemoItem::Update() {
  // A slow pulse tells the pick-up apart from the blocks.
  phase_ += Time::deltaTime();
  float s = 1 + 0.08f * std::sin(phase_ * 5.0f);
  if (GameObject* ring = gameObject()->FindChild("Ring")) ring->localScale = {s, s, 1};
}

void DemoItem::OnContact(const GameObjectPtr& other) {
  if (!other || !other->CompareTag("Ball")) return;
  if (DemoGame* game = DemoGame::Current()) {
    game->AddBall();
    game->Burst(gameObject()->Position(), {0.5f, 1.0f, 0.7f, 1}, 14);
  }
  Destroy(gameObject());
}

void DemoBall::Update() {
  auto* rb = gameObject()->GetComponent<Rigidbody2D>();
  if (!rb) return;
  age_ += Time::deltaTime();
  Vector2 v = rb->velocity();
  if (gameObject()->Position().y < (DemoGame::Current() ? DemoGame::Current()->bottomY : -5.0f)) {
    if (DemoGame* game = DemoGame::Current()) game->BallReturned(*gameObject());
    else Destroy(gameObject());
    return;
  }
  if (v.Magnitude() < 1e-3f) return;
  // Constant speed, and never so flat that a ball shuttles between the walls for ever; after
  // a long flight the balls sink home.
  float minDown = age_ > 12 ? 0.5f : 0.12f;
  if (std::fabs(v.y) < minDown * speed) v.y = (v.y > 0 && age_ <= 12 ? 1.0f : -1.0f) * minDown * speed;
  rb->SetVelocity(v.Normalized() * speed);
}

}  // namespace demo
