#include "gameplay/TouchScript.h"

#include "board/Game.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/ui/Image.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(TouchScript);

engine::GameObjectPtr TouchScript::startBall;
std::vector<engine::GameObjectPtr> TouchScript::balls;
int TouchScript::record = 0;
int TouchScript::collisions = 0;
int TouchScript::blocksCount = 0;
std::mutex TouchScript::locker;
engine::Slider* TouchScript::slider = nullptr;
engine::Text* TouchScript::textPoints = nullptr;
bool TouchScript::firstEnter = false;

TouchScript::TouchScript(const TouchScript& other)
    : engine::Behaviour<TouchScript>(other), speed(other.speed), stars(other.stars), adsScript(other.adsScript) {}

void TouchScript::StartGame(std::shared_ptr<Game> game) {
  currentGame = std::move(game);
  collisions = 1;
  record = 0;
  SetEnabled(true);
  currentFinishStatus = false;
  inAction = false;
  onClick = false;
  firstEnter = false;
}

void TouchScript::CollisionCounterIncreaser() { ++collisions; }

void TouchScript::OnDestroy() {
  if (Settings::GetTouchScript() == this) Settings::SetTouchScript(nullptr);
}

void TouchScript::ReadFields(engine::FieldReader& fields) {
  fields.Read("speed", speed);
  fields.ReadComponents<engine::Image>("stars", stars);
}
