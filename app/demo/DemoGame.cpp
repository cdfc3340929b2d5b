/*
 * Plays the board in turns, with phase_ deciding what may happen. In Ready, Update turns a drag
 * into a direction and a release starts Volley, which sends the balls out one at a time. Balls
 * report back through BallReturned, and once none is left in flight Advance moves the rows down,
 * adds a new one and returns to Ready or starts the board over. Volley and Advance are routines
 * spread over many frames, so they share their progress through the counters and nextX_. board_
 * holds blocks and pick-ups but not balls.
 */
#include "app/demo/DemoGame.h"

#include <algorithm>
#include <cmath>

#include "app/demo/DemoPieces.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/Resources.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"

namespace demo {
using namespace engine;

REGISTER_COMPONENT(DemoGame);

namespace {
// Set in Awake and cleared in OnDestroy, so it is null outside a game's life and callers check it.
DemoGame* current = nullptr;

// Aiming flatter than this would only roll the balls along the bottom.
constexpr float kMinAimSine = 0.14f;

void PlaySound(GameObject* owner, const char* child) {
  if (!owner || (current && current->Muted())) return;
  if (GameObject* o = owner->FindChild(child))
    if (auto* s = o->GetComponent<AudioSource>()) s->Play();
}
}  // namespace

DemoGame* DemoGame::Current() { return current; }

void DemoGame::Awake() { current = this; }

void DemoGame::OnDestroy() {
  // A game that woke later may have taken the place already, and its entry must survive.
  if (current == this) current = nullptr;
}

void DemoGame::Start() {
  if (aim_) aim_->SetEnabled(false);
  NewBoard();
}

// Starts score, rounds and ball count afresh; best_ and muted_ carry over. Balls in the air are
// not touched, so ResetBoard destroys them before calling this.
void DemoGame::NewBoard() {
  for (auto& o : board_) Destroy(o);
  board_.clear();
  balls_ = startBalls;
  extraBalls_ = 0;
  score_ = 0;
  turn_ = 0;
  // The rows that came in later, higher up, are the harder ones.
  for (int row = startRows - 1; row >= 0; --row) {
    // With 4 start rows, row 3 is made at turn 0 and row 0 at turn 3. turn_ stays at 3, so the
    // first row Advance adds is made at turn 4, level 5.
    turn_ = startRows - 1 - row;
    SpawnRow(row, false);
  }
  round_ = 1;
  phase_ = Phase::Ready;
  ShowCounts();
}

void DemoGame::SpawnRow(int row, bool grow) {
  const float cell = Cell();
  const float y = topY - cell * (static_cast<float>(row) + 0.5f);
  const int level = turn_ + 1;
  auto blockT = Resources::LoadTemplate(blockTemplate);
  auto hexT = Resources::LoadTemplate(hexagonTemplate);
  auto itemT = Resources::LoadTemplate(itemTemplate);
  if (!blockT) return;
  // A row is never empty and never full, and carries at most one extra ball.
  std::vector<int> kind(columns, 0);
  int filled = 0;
  for (int c = 0; c < columns; ++c)
    if (Random::Range(0, 100) < 58) kind[c] = 1, ++filled;
  if (filled == 0) kind[Random::Range(0, columns)] = 1;
  if (filled == columns) kind[Random::Range(0, columns)] = 0;
  std::vector<int> empty;
  for (int c = 0; c < columns; ++c)
    if (!kind[c]) empty.push_back(c);
  // The pick-up (kind 2) goes only into a free column, so it never costs the row a block.
  if (itemT && !empty.empty() && Random::Range(0, 100) < 45) kind[empty[Random::Range(0, static_cast<int>(empty.size()))]] = 2;

  for (int c = 0; c < columns; ++c) {
    if (!kind[c]) continue;
    Vector3 at{-halfWidth + cell * (static_cast<float>(c) + 0.5f), y, 0};
    if (kind[c] == 2) {
      board_.push_back(Instantiate(itemT, at, gameObject()));
      // Advance divides by the same 0.2 to find the full size again, so the two factors must
      // agree.
      if (grow) board_.back()->localScale = board_.back()->localScale * 0.2f;
      continue;
    }
    bool hex = hexT && Random::Range(0, 100) < 22;
    auto o = Instantiate(hex ? hexT : blockT, at, gameObject());
    if (grow) o->localScale = o->localScale * 0.2f;
    // The upper bound is exclusive, as in the column picks above: level 1 gives 1 to 5, level 4
    // gives 4 to 14.
    int health = Random::Range(std::max(1, level), level * 3 + 3);
    if (auto* b = o->GetComponent<DemoBlock>()) b->SetHealth(health);
    board_.push_back(o);
  }
}

void DemoGame::ShowCounts() {
  if (roundText_) roundText_->text = "Round " + std::to_string(round_);
  if (scoreText_) scoreText_->text = std::to_string(score_);
  best_ = std::max(best_, score_);
  if (bestText_) bestText_->text = "Best " + std::to_string(best_);
  if (launcher_)
    if (auto* count = launcher_->GetComponentInChildren<TextMesh>()) {
      // While firing, the label counts the balls still to leave: 6 balls with 2 launched shows
      // "x4". In Ready it includes the extra balls the next volley will add; in the other phases
      // it is blank.
      int left = phase_ == Phase::Firing ? balls_ - launched_ : phase_ == Phase::Ready ? balls_ + extraBalls_ : 0;
      count->text = left > 0 ? "x" + std::to_string(left) : "";
    }
}

void DemoGame::AddScore(int points) {
  score_ += points;
  ShowCounts();
}

void DemoGame::AddBall() {
  // Kept apart from balls_ until the next volley, because Volley's loop runs up to balls_ and
  // would otherwise grow while firing.
  ++extraBalls_;
  ShowCounts();
}

// Writes direction only when it returns true, and then as a unit vector, so that multiplying by
// ballSpeed gives the exact speed.
bool DemoGame::AimAt(Vector2 screen, Vector2& direction) const {
  Camera* cam = Camera::main();
  if (!cam || !launcher_) return false;
  Vector3 w = cam->ScreenToWorldPoint({screen.x, screen.y, 0});
  Vector2 d = (w - launcher_->Position()).XY();
  if (d.Magnitude() < 0.05f) return false;
  d = d.Normalized();
  // Flat and downward aims are lifted to the least angle on the same side: (-0.6, -0.8) becomes
  // about (-0.99, 0.14). The square root keeps the length at 1.
  if (d.y < kMinAimSine) d = Vector2{d.x < 0 ? -1.0f : 1.0f, 0} * std::sqrt(1 - kMinAimSine * kMinAimSine) + Vector2{0, kMinAimSine};
  direction = d;
  return true;
}

void DemoGame::Update() {
  // A press made during another phase is not remembered; aiming needs a new press in Ready.
  if (phase_ != Phase::Ready) return;
  Vector2 at;
  bool down = false, held = false, up = false;
  if (Input::touchCount() > 0) {
    Touch t = Input::GetTouch(0);
    at = t.position;
    down = t.phase == TouchPhase::Began;
    up = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    held = !up;
  } else {
    at = Input::mousePosition();
    down = Input::GetMouseButtonDown(0);
    held = Input::GetMouseButton(0);
    up = Input::GetMouseButtonUp(0);
  }
  // Only the press is tested against the UI, so a drag that began on the board may pass over a
  // button.
  if (down && !EventSystem::IsPointerOverUI(*gameObject()->GetScene(), at)) aiming_ = true;
  if (!aiming_) return;
  Vector2 dir;
  bool valid = AimAt(at, dir);
  if (aim_) {
    aim_->SetEnabled(valid && !up);
    if (valid) {
      Vector3 from = launcher_->Position();
      aim_->SetPosition(0, from);
      aim_->SetPosition(1, from + Vector3(dir) * 3.4f);
    }
  }
  // Releasing without a valid direction just cancels the aim, and the phase stays Ready.
  if (up) {
    aiming_ = false;
    if (valid) {
      if (hint_) hint_->SetActive(false);
      StartRoutine("Volley", Volley(dir));
    }
  }
  (void)held;
}

// Update starts this only after AimAt succeeded, which guarantees that launcher_ is set here and
// in the Advance that follows.
Routine DemoGame::Volley(Vector2 direction) {
  phase_ = Phase::Firing;
  balls_ += extraBalls_;
  extraBalls_ = 0;
  launched_ = 0;
  inFlight_ = 0;
  returnedFirst_ = false;
  // The launcher stays where it is unless a returning ball picks another place.
  nextX_ = launcher_->Position().x;
  auto ballT = Resources::LoadTemplate(ballTemplate);
  for (int i = 0; i < balls_ && ballT; ++i) {
    auto ball = Instantiate(ballT, launcher_->Position(), gameObject());
    if (auto* rb = ball->GetComponent<Rigidbody2D>()) rb->SetVelocity(direction * ballSpeed);
    if (auto* b = ball->GetComponent<DemoBall>()) b->speed = ballSpeed;
    ++launched_;
    ++inFlight_;
    PlaySound(gameObject(), "LaunchSound");
    ShowCounts();
    co_await WaitForSeconds{0.075f};
  }
  phase_ = Phase::Flying;
  ShowCounts();
  // Balls can return while others are still being fired, and BallReturned does not advance then.
  // If all are back by now, or none was launched, no later return would start Advance, so it
  // starts here.
  if (inFlight_ == 0) StartRoutine("Advance", Advance());
}

void DemoGame::BallReturned(GameObject& ball) {
  if (!returnedFirst_) {
    returnedFirst_ = true;
    // The first ball back sets the next launch position, kept 0.3 from the walls: within 2.5125 of
    // the centre at the default width.
    nextX_ = std::clamp(ball.Position().x, -halfWidth + 0.3f, halfWidth - 0.3f);
  }
  Destroy(&ball);
  --inFlight_;
  if (inFlight_ <= 0 && phase_ == Phase::Flying) StartRoutine("Advance", Advance());
}

Routine DemoGame::Advance() {
  phase_ = Phase::Advancing;
  // Pieces destroyed during the volley go first, so that the indices of from and board_ match
  // below.
  std::erase_if(board_, [](const GameObjectPtr& o) { return !Exists(o); });
  // Must come before SpawnRow, which takes the new row's level from turn_.
  ++turn_;
  ++round_;
  const float cell = Cell();
  std::vector<Vector3> from;
  for (auto& o : board_) from.push_back(o->localPosition);
  Vector3 launchFrom = launcher_->localPosition, launchTo{nextX_, launchY, launchFrom.z};
  const size_t old = board_.size();
  SpawnRow(0, true);
  // The new row grows in where it stands while the others slide down to make room.
  std::vector<Vector3> fullScale;
  for (size_t i = old; i < board_.size(); ++i) fullScale.push_back(board_[i]->localScale / 0.2f);
  const float duration = 0.28f;
  for (float t = 0; t < duration;) {
    co_await NextFrame{};
    t += Time::deltaTime();
    float k = std::min(1.0f, t / duration);
    // Fast at first, then easing out: halfway through the time, e is already 0.875. k is capped at
    // 1, so the last step lands exactly one cell lower.
    float e = 1 - (1 - k) * (1 - k) * (1 - k);
    for (size_t i = 0; i < from.size(); ++i)
      if (Exists(board_[i])) board_[i]->localPosition = from[i] - Vector3{0, cell * e, 0};
    for (size_t i = old; i < board_.size(); ++i)
      if (Exists(board_[i])) board_[i]->localScale = fullScale[i - old] * (0.2f + 0.8f * e);
    launcher_->localPosition = Vector3::Lerp(launchFrom, launchTo, e);
  }
  bool reached = false;
  // Only blocks end the game; pick-ups may sink past the limit. With the default fields the limit
  // is -3.65: a block in row 8 has its lower edge near -3.38, one in row 9 near -4.19.
  for (auto& o : board_)
    if (Exists(o) && o->GetComponent<DemoBlock>() && o->Position().y - cell / 2 < launchY + 0.45f) reached = true;
  if (reached) {
    for (auto& o : board_)
      if (Exists(o)) Burst(o->Position(), {1, 0.85f, 0.5f, 1}, 10);
    PlaySound(gameObject(), "LoseSound");
    co_await WaitForSeconds{0.4f};
    NewBoard();
  }
  phase_ = Phase::Ready;
  ShowCounts();
}

void DemoGame::Burst(Vector3 at, Color color, int count) {
  auto t = Resources::LoadTemplate(burstTemplate);
  if (!t) return;
  auto o = Instantiate(t, at, nullptr);
  for (auto* ps : o->GetComponentsInChildren<ParticleSystem>()) {
    ps->startColor = {color.r, color.g, color.b, ps->startColor.a};
    ps->endColor = {color.r, color.g, color.b, 0};
    // count is relative to 20: passing 10 halves each system's own count, but leaves at least one
    // particle.
    if (count > 0) ps->count = std::max(1, count * ps->count / 20);
  }
  if (auto* pop = o->GetComponent<AudioSource>()) {
    // The burst has no parent, so ToggleSound does not find it under the game and the mute state
    // is handed over here.
    pop->mute = muted_;
    pop->Play();
  }
}

bool DemoGame::HandleMessage(const std::string& method, int) {
  if (method == "ResetBoard") {
    // Both routines stop before the board is cleared; otherwise Volley could go on launching and
    // Advance could go on working with old board indices.
    StopRoutine("Volley");
    StopRoutine("Advance");
    for (auto& child : std::vector<GameObjectPtr>(gameObject()->Children()))
      if (child->GetComponent<DemoBall>()) Destroy(child);
    if (launcher_) launcher_->localPosition.x = 0;
    aiming_ = false;
    if (aim_) aim_->SetEnabled(false);
    NewBoard();
    return true;
  }
  if (method == "ToggleSound") {
    muted_ = !muted_;
    if (auto camera = GameObject::Find("Main Camera"))
      for (auto* s : camera->GetComponentsInChildren<AudioSource>(true)) s->mute = muted_;
    // Blocks spawned later are not reached by this loop; they ask Muted() before playing their hit
    // sound.
    for (auto* s : gameObject()->GetComponentsInChildren<AudioSource>(true)) s->mute = muted_;
    if (auto button = GameObject::Find("SoundButton"))
      if (auto* img = button->GetComponentInChildren<Image>())
        img->sprite = Sprite::Load(muted_ ? "Icons/png/sound_off" : "Icons/png/sound_on");
    return true;
  }
  return false;
}

void DemoGame::ReadFields(FieldReader& f) {
  f.Read("columns", columns);
  f.Read("startRows", startRows);
  f.Read("startBalls", startBalls);
  f.Read("ballSpeed", ballSpeed);
  f.Read("topY", topY);
  f.Read("launchY", launchY);
  f.Read("halfWidth", halfWidth);
  // DemoBall compares its height with this to decide when it is back.
  f.Read("bottomY", bottomY);
  f.Read("blockTemplate", blockTemplate);
  f.Read("hexagonTemplate", hexagonTemplate);
  f.Read("itemTemplate", itemTemplate);
  f.Read("ballTemplate", ballTemplate);
  f.Read("burstTemplate", burstTemplate);
  // References are resolved once the whole scene exists.
  f.ReadObject("launcher", launcher_);
  f.ReadObject("hint", hint_);
  f.ReadComponent("aimLine", aim_);
  f.ReadComponent("roundText", roundText_);
  f.ReadComponent("scoreText", scoreText_);
  f.ReadComponent("bestText", bestText_);
}

}  // namespace demo
