// The player's side of a turn: touches and the pointer, the aim line, the volley and the
// survival mode's continuous fire.
#include "board/Game.h"
#include "board/GameColors.h"
#include "gameplay/Ball.h"
#include "gameplay/TouchScript.h"
#include "platform/audio/AudioSource.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"
#include "platform/ui/EventSystem.h"
#include "progress/Settings.h"

namespace {
// The aim zone, in world units of height.
constexpr float kAcceptAbove = -0.65f;
// A little higher than kAcceptAbove: a drag at -0.62 is accepted by TouchPath, but ZoneCheck takes
// the aim back in the same step.
constexpr float kCancelBelow = -0.6f;
constexpr float kZoneTop = 0.8f;
// Launch periods, seconds.
constexpr float kVolleyTouchPeriod = 0.25f;
constexpr float kVolleyPointerPeriod = 0.1f;
constexpr float kFireTouchPeriod = 1.0f;
constexpr float kFirePointerPeriod = 0.25f;

// Without a main camera the screen coordinates are passed on unchanged.
engine::Vector3 ToWorld(engine::Vector2 screen) {
  engine::Camera* camera = engine::Camera::main();
  return camera ? camera->ScreenToWorldPoint({screen.x, screen.y, 0}) : engine::Vector3{screen.x, screen.y, 0};
}

// The modes where a release launches a counted volley; survival fires for as long as the press
// lasts.
bool Volleys(GameTypes t) { return t == GameTypes::Main || t == GameTypes::Classic; }

// The template with the chosen skin, placed where the launcher stands.
engine::GameObjectPtr PreparedBallTemplate() {
  // Skin and position are set on the template, so the balls NewBall copies from it start where the
  // launcher stood.
  engine::GameObjectPtr objBall = engine::Resources::LoadTemplate("Prefabs/Ball");
  if (!objBall) return nullptr;
  if (objBall->ChildCount() > 0)
    if (auto* picture = objBall->GetChild(0)->GetComponent<engine::SpriteRenderer>()) picture->sprite = Settings::GetBall();
  if (TouchScript::startBall) objBall->localPosition = TouchScript::startBall->localPosition;
  return objBall;
}
}  // namespace

bool TouchScript::InZone(engine::Vector2 screen, float below, float above) const {
  const float y = ToWorld(screen).y;
  return y > below && y < above;
}

bool TouchScript::OverUi(engine::Vector2 screen) const {
  engine::Scene* scene = gameObject()->GetScene();
  return scene && engine::EventSystem::IsPointerOverUI(*scene, screen);
}

// The order matters: TouchPath updates touchPosition, which PointerPath and ZoneCheck then read,
// and ZoneCheck clears onClick outside the zone before the line would be drawn.
void TouchScript::InputStep() {
  if (engine::Input::touchCount() > 0) TouchPath();
  if (!VolleyInPlay()) PointerPath();
  ZoneCheck();
  if (onClick) DrawRay(touchPosition);
}

void TouchScript::TouchPath() {
  // Only a finger put down on the field aims: one put down on a control belongs to the control,
  // and one put down before the game began (the tap on a level's button) is not the player's aim.
  const engine::Touch& first = engine::Input::GetTouch(0);
  // ownFinger_ is the finger that may aim, or -1 for none.
  if (first.phase == engine::TouchPhase::Began) ownFinger_ = OverUi(first.position) ? -1 : first.fingerId;
  // Read before the next line clears the owner, so the lift of the aiming finger still counts as
  // its own and reaches Release. The clearing comes before the volley check, so a finger lifted
  // during a volley does not stay the owner.
  const bool own = ownFinger_ == first.fingerId;
  if (first.phase == engine::TouchPhase::Ended || first.phase == engine::TouchPhase::Canceled) ownFinger_ = -1;
  if (VolleyInPlay()) return;
  theTouch = first;
  touchPosition = theTouch.position;
  if (!own || !currentGame) return;
  if (!InZone(touchPosition, kAcceptAbove, kZoneTop)) return;
  const GameTypes type = currentGame->type;
  // A press alone starts the fire in survival; in the volley modes the line appears only once the
  // finger moves.
  switch (theTouch.phase) {
    case engine::TouchPhase::Began:
      if (type == GameTypes::Survive) {
        StartFire(kFireTouchPeriod);
        onClick = true;
        ShowLine(true);
      }
      break;
    case engine::TouchPhase::Moved:
      onClick = true;
      ShowLine(true);
      break;
    case engine::TouchPhase::Ended:
      Release(kVolleyTouchPeriod);
      break;
    case engine::TouchPhase::Stationary:
    case engine::TouchPhase::Canceled:
      break;
  }
}

void TouchScript::PointerPath() {
  if (engine::Input::GetMouseButtonDown(0)) {
    // Remembers that the press began on a control, so that the matching release is swallowed below
    // instead of launching.
    uiPointer_ = OverUi(touchPosition);
    if (uiPointer_ || !currentGame) return;
    onClick = true;
    ShowLine(true);
    if (currentGame->type == GameTypes::Survive) StartFire(kFirePointerPeriod);
  }
  if (engine::Input::GetMouseButtonUp(0)) {
    if (uiPointer_ || !currentGame) {
      uiPointer_ = false;
      return;
    }
    // The visible line stands for a valid aim: dragging out of the zone hides it, and letting go
    // there launches no volley.
    if (lineRenderer && lineRenderer->enabled()) Release(kVolleyPointerPeriod);
  }
}

// Needs a current game; both callers check for one first.
void TouchScript::Release(float volleyPeriod) {
  const GameTypes type = currentGame->type;
  if (Volleys(type))
    StartVolley(volleyPeriod);
  else if (type == GameTypes::Survive)
    StopRoutine("CreateSurviveBalls");
  ShowLine(false);
  onClick = false;
}

void TouchScript::ZoneCheck() {
  const float y = ToWorld(touchPosition).y;
  if (y < kCancelBelow || y > kZoneTop) {
    onClick = false;
    ShowLine(false);
  }
}

void TouchScript::DrawRay(engine::Vector2 target) {
  if (!lineRenderer || !startBall) return;
  const engine::Vector3 p = ToWorld(target);
  const engine::Color red = Settings::GetColors().red;
  lineRenderer->startColor = red;
  lineRenderer->endColor = red;
  lineRenderer->startWidth = 0.005f;
  lineRenderer->endWidth = 0.0025f;
  lineRenderer->positionCount = 2;
  // The line starts slightly above the launcher's centre and ends at the pointer; the glow copies
  // the same two points.
  lineRenderer->SetPosition(0, startBall->Position() + engine::Vector3{0, 0.015f, 0});
  lineRenderer->SetPosition(1, {p.x, p.y, 0});
  if (aimGlow) {
    aimGlow->positionCount = 2;
    aimGlow->SetPosition(0, lineRenderer->GetPosition(0));
    aimGlow->SetPosition(1, lineRenderer->GetPosition(1));
  }
}

void TouchScript::StartVolley(float milis) {
  // One release, one volley: a second one would launch the count twice over.
  if (volleyRunning_) return;
  StartRoutine("CreateBalls", CreateBalls(milis));
}

void TouchScript::StartFire(float milis) {
  // One press, one stream of shots, whichever input reported it first.
  StopRoutine("CreateSurviveBalls");
  StartRoutine("CreateSurviveBalls", CreateSurviveBalls(milis));
}

engine::GameObjectPtr TouchScript::NewBall(const engine::GameObjectPtr& objBall) const {
  // Balls share the launcher's parent, so their local positions can be compared directly, as Glide
  // does.
  engine::GameObject* parent = startBall ? startBall->Parent() : nullptr;
  engine::GameObjectPtr ball = engine::Instantiate(objBall, parent);
  if (ball->ChildCount() > 0)
    if (auto* picture = ball->GetChild(0)->GetComponent<engine::SpriteRenderer>()) picture->sprite = Settings::GetBall();
  ball->name = "MainBall";
  return ball;
}

// Launches one ball per period until VolleySize is reached, then hands over to CheckBallsCount,
// which runs the rest of the turn. The aim is worked out once at the start, so later pointer
// movement does not bend the volley.
engine::Routine TouchScript::CreateBalls(float milis) {
  volleyRunning_ = true;
  launching_ = true;
  volleySeconds_ = 0;
  counter = 0;
  collisions = 1;
  ShowLine(false);
  inAction = true;
  onClick = false;
  firstEnter = false;
  const engine::Vector3 w = ToWorld(touchPosition);
  const engine::Vector3 from = startBall ? startBall->Position() : engine::Vector3{};
  // The height is measured from -0.8 and the result scaled to length speed, so the distance of the
  // touch does not matter. With the launcher at x 0.5 and a touch at (0.8, -0.4), (0.3, 0.4)
  // becomes (0.6, 0.8) times speed.
  const engine::Vector3 worldTouchPosition = engine::Vector3{w.x - from.x, w.y + 0.8f, 0}.Normalized() * static_cast<float>(speed);
  engine::GameObjectPtr objBall = PreparedBallTemplate();
  // Hidden only after its position has been read; the first landing ball or a recall shows it
  // again.
  if (startBall) startBall->SetActive(false);
  if (launchSound) launchSound->Play();
  if (!objBall) counter = VolleySize();  // nothing to launch: the turn ends at once
  for (;;) {
    // VolleySize is asked anew for each ball, so a change during the launch counts for this
    // volley.
    if (counter == VolleySize()) {
      counter = 0;
      extraBalls_ = 0;  // a booster's balls are for one volley
      launching_ = false;
      StopRoutine("CreateBalls");
      StartRoutine("CheckBallsCount", CheckBallsCount(0.5f));
      co_return;
    }
    if (counter > VolleySize()) {
      co_await engine::WaitForSeconds{milis};
      volleyRunning_ = launching_ = false;
      co_return;
    }
    // The wait comes before each ball, the first included: at 0.25 s a volley of 4 sends its last
    // ball after 1 s.
    co_await engine::WaitForSeconds{milis};
    engine::GameObjectPtr ball = NewBall(objBall);
    // Listed before it starts, so that a recall reaches it even while it waits for its colliders.
    balls.push_back(ball);
    if (auto* b = ball->GetComponent<Ball>()) b->StartMove(worldTouchPosition.XY());
    ++counter;
  }
}

engine::Routine TouchScript::CreateSurviveBalls(float milis) {
  // The direction runs from the world origin, not from the launcher's position as in CreateBalls,
  // and stays fixed until the next press.
  const engine::Vector3 worldTouchPosition = ToWorld(touchPosition).Normalized() * static_cast<float>(speed);
  engine::GameObjectPtr objBall = PreparedBallTemplate();
  // A press on the launcher itself gives no direction to shoot in.
  if (!objBall || worldTouchPosition == engine::Vector3{}) co_return;
  // Runs until Release or a new StartFire stops it. The first shot leaves without a wait. These
  // balls are not put in TouchScript::balls, as each ends itself on contact or when it escapes.
  for (;;) {
    engine::GameObjectPtr ball = NewBall(objBall);
    if (auto* b = ball->GetComponent<Ball>()) b->StartMove(worldTouchPosition.XY());
    co_await engine::WaitForSeconds{milis};
  }
}
