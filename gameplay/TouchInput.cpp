// The player's side of a turn: touches and the pointer, the aim line, the volley and the
// survival mode's continuous fire.
#include <cmath>
#include <optional>

#include "board/Game.h"
#include "gameplay/Ball.h"
#include "gameplay/TouchScript.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Physics2D.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"
#include "platform/ui/EventSystem.h"
#include "progress/Settings.h"

namespace {
// The aim zone, in world units of height: from the field's bottom line, under the launcher
// ball, to the top row (content/Scenes/README.md derives both).
constexpr float kZoneBottom = -0.83f;
constexpr float kZoneTop = 0.8f;
// A press closer to the launcher's centre than this gives no direction yet (world units, about
// the ball's own radius).
constexpr float kNoDirectionWithin = 0.03f;
// No aim is flatter than this (sine of its angle to the horizontal): a volley along the bottom
// line would never rise.
constexpr float kMinAimSteepness = 0.17f;
// How far the preview follows the first bounce, world units (about a cell).
constexpr float kBounceLength = 0.22f;
// The field's walls and blocks are on layer 0.
constexpr uint32_t kFieldLayers = 1;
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
  if (first.phase == engine::TouchPhase::Began) ownFinger_ = OverUi(first.position) ? -1 : first.fingerId;
  const bool own = ownFinger_ == first.fingerId;
  const bool lifted = first.phase == engine::TouchPhase::Ended || first.phase == engine::TouchPhase::Canceled;
  if (lifted) ownFinger_ = -1;
  // Fire ends with the finger, wherever it is lifted.
  if (own && lifted) StopRoutine("CreateSurviveBalls");
  if (VolleyInPlay()) return;
  theTouch = first;
  touchPosition = theTouch.position;
  if (!own || !currentGame) return;
  if (!InZone(touchPosition, kZoneBottom, kZoneTop)) return;
  const GameTypes type = currentGame->type;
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
    uiPointer_ = OverUi(touchPosition);
    if (uiPointer_ || !currentGame) return;
    onClick = true;
    ShowLine(true);
    if (currentGame->type == GameTypes::Survive) StartFire(kFirePointerPeriod);
  }
  if (engine::Input::GetMouseButtonUp(0)) {
    StopRoutine("CreateSurviveBalls");
    if (uiPointer_ || !currentGame) {
      uiPointer_ = false;
      return;
    }
    if (lineRenderer && lineRenderer->enabled()) Release(kVolleyPointerPeriod);
  }
}

void TouchScript::Release(float volleyPeriod) {
  const GameTypes type = currentGame->type;
  // A lift on the launcher itself, where the aim has no direction yet, fires nothing.
  if (Volleys(type) && AimDirection(touchPosition))
    StartVolley(volleyPeriod);
  else if (type == GameTypes::Survive)
    StopRoutine("CreateSurviveBalls");
  ShowLine(false);
  onClick = false;
}

void TouchScript::ZoneCheck() {
  const float y = ToWorld(touchPosition).y;
  if (y < kZoneBottom || y > kZoneTop) {
    onClick = false;
    ShowLine(false);
  }
}

std::optional<engine::Vector2> TouchScript::AimDirection(engine::Vector2 screen) const {
  if (!startBall) return std::nullopt;
  const engine::Vector3 p = ToWorld(screen), from = startBall->Position();
  engine::Vector2 d{p.x - from.x, p.y - from.y};
  const float length = d.Magnitude();
  if (!(length > kNoDirectionWithin)) return std::nullopt;
  d = d / length;
  // Survival fire goes every way; a volley always rises.
  const bool volley = !currentGame || Volleys(currentGame->type);
  if (volley && d.y < kMinAimSteepness) d = {(d.x < 0 ? -1.0f : 1.0f) * std::sqrt(1 - kMinAimSteepness * kMinAimSteepness), kMinAimSteepness};
  return d;
}

void TouchScript::DrawRay(engine::Vector2 target) {
  if (!lineRenderer || !startBall) return;
  // The dots are the ball itself, so the aim reads in the ball's own colour on either theme.
  lineRenderer->dotSprite = Settings::GetBall();
  const std::optional<engine::Vector2> aim = AimDirection(target);
  lineRenderer->positionCount = aim ? 3 : 0;
  if (aimGlow) aimGlow->positionCount = lineRenderer->positionCount;
  if (!aim) return;
  const engine::Vector3 from = startBall->Position() + engine::Vector3{0, 0.015f, 0};
  // To where the line first meets a wall or a block, then a short way along its bounce.
  engine::Vector2 hit = from.XY() + *aim * 3, bounce = *aim;
  if (engine::Physics2D* physics = engine::Physics2D::Current())
    if (auto h = physics->Raycast(from.XY(), *aim, 3, kFieldLayers)) {
      hit = h->point;
      const float along = aim->x * h->normal.x + aim->y * h->normal.y;
      bounce = *aim - h->normal * (2 * along);
    }
  const engine::Vector3 points[] = {from, {hit.x, hit.y, 0}, {hit.x + bounce.x * kBounceLength, hit.y + bounce.y * kBounceLength, 0}};
  for (int i = 0; i < 3; ++i) {
    lineRenderer->SetPosition(i, points[i]);
    if (aimGlow) aimGlow->SetPosition(i, points[i]);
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

engine::Routine TouchScript::CreateBalls(float milis) {
  ShowDragHint(false);  // the lesson is learnt
  volleyRunning_ = true;
  launching_ = true;
  volleySeconds_ = 0;
  counter = 0;
  collisions = 1;
  ShowLine(false);
  inAction = true;
  onClick = false;
  firstEnter = false;
  const engine::Vector2 worldTouchPosition = AimDirection(touchPosition).value_or(engine::Vector2{0, 1}) * static_cast<float>(speed);
  engine::GameObjectPtr objBall = PreparedBallTemplate();
  if (startBall) startBall->SetActive(false);
  if (launchSound) launchSound->Play();
  if (!objBall) counter = VolleySize();  // nothing to launch: the turn ends at once
  for (;;) {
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
    co_await engine::WaitForSeconds{milis};
    engine::GameObjectPtr ball = NewBall(objBall);
    balls.push_back(ball);
    if (auto* b = ball->GetComponent<Ball>()) b->StartMove(worldTouchPosition);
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
