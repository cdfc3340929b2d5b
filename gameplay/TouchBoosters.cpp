// What the player can do besides aiming: boosters between volleys, the recall of a volley, and
// the speed-up of a volley that goes on and on.
#include <algorithm>
#include <map>

#include "board/Game.h"
#include "board/GameBlock.h"
#include "gameplay/Ball.h"
#include "gameplay/TouchScript.h"
#include "platform/core/Time.h"
#include "platform/scene/GameObject.h"
#include "progress/Settings.h"

bool TouchScript::UseBooster(const std::string& type) {
  if (!BoostersApply() || VolleyInPlay() || !currentGame->Blocks()) return false;
  if (type != "damage" && type != "balls" && type != "delete") return false;
  const int result = Settings::UseBooster(type);
  if (result == 0) return false;
  if (type == "damage") {
    // As the destroy item does, at the multiplier of a volley's start.
    for (const auto& block : currentGame->Blocks()->Values()) {
      if (!engine::Exists(block) || !block->CompareTag("Block")) continue;
      block->SendMessage("TakeDamage", result);
      AddPoints(result, 1);
    }
  } else if (type == "balls") {
    extraBalls_ += result;
    ShowBallCount();
  } else {
    // The lowest `result` rows of blocks break, without points.
    std::map<float, std::vector<engine::GameObjectPtr>> rows;
    for (const auto& block : currentGame->Blocks()->Values())
      if (engine::Exists(block) && block->CompareTag("Block")) rows[block->localPosition.y].push_back(block);
    int left = result;
    for (auto& [height, row] : rows) {
      if (left-- <= 0) break;
      for (const auto& block : row)
        if (auto* b = block->GetComponent<GameBlock>()) b->TakeDamage(b->Health());
    }
  }
  // The booster spent and its work on the board land together.
  if (currentGame->type == GameTypes::Classic)
    Settings::SetStoredValueWithRecord(EndlessGameState::kStoreKey, CaptureEndlessGame().ToJson());
  Settings::SaveSettings();
  return true;
}

void TouchScript::RecallBalls() {
  if (!playing_ || !volleyRunning_) return;
  // No more launches; the turn ends once the last recalled ball is home.
  if (launching_) {
    StopRoutine("CreateBalls");
    launching_ = false;
    counter = 0;
    extraBalls_ = 0;
    StartRoutine("CheckBallsCount", CheckBallsCount(0.5f));
  }
  if (!firstEnter && startBall) {
    startBall->SetActive(true);
    firstEnter = true;
  }
  for (const auto& ball : balls)
    if (auto* b = ball->GetComponent<Ball>()) b->Recall();
}

void TouchScript::SpeedUp() {
  if (!volleyRunning_ || currentGame == nullptr) return;
  volleySeconds_ += engine::Time::unscaledDeltaTime();
  const float scale = volleySeconds_ >= 2 * kSpeedUpAfter ? 3.0f : volleySeconds_ >= kSpeedUpAfter ? 2.0f : 1.0f;
  if (engine::Time::timeScale() != scale) engine::Time::SetTimeScale(scale);
}

void TouchScript::EndTurnClock() {
  volleySeconds_ = 0;
  if (engine::Time::timeScale() != 1) engine::Time::SetTimeScale(1);
}
