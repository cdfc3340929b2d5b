// Pausing a game: the HUD's control, the Back key and losing focus stop game time under the
// pause menu; from there the game goes on, starts again, or is left for the menu.
#include "board/Game.h"
#include "gameplay/TouchScript.h"
#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"
#include "online/AdsScript.h"
#include "platform/core/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

std::string TouchScript::ModeName(GameTypes type) {
  return type == GameTypes::Classic ? "CLASSIC" : type == GameTypes::Survive ? "SURVIVE" : "LEVEL";
}

void TouchScript::Pause() {
  if (!playing_ || paused_ || !currentGame) return;
  paused_ = true;
  pausedTimeScale_ = engine::Time::timeScale();
  engine::Time::SetTimeScale(0);
  // The press that was aiming or firing is over: a new one starts after the pause.
  StopRoutine("CreateSurviveBalls");
  onClick = false;
  ShowLine(false);
  ownFinger_ = -1;
  uiPointer_ = false;
  if (pauseCaption)
    pauseCaption->text = currentGame->type == GameTypes::Main ? "LEVEL " + std::to_string(currentGame->Level())
                                                              : ModeName(currentGame->type) + " · " + std::to_string(record);
  if (pauseMenu) pauseMenu->SetActive(true);
  KeepEndlessGame();
}

void TouchScript::Resume() {
  if (!paused_) return;
  paused_ = false;
  engine::Time::SetTimeScale(pausedTimeScale_);
  if (pauseMenu) pauseMenu->SetActive(false);
}

void TouchScript::PausedRestart() {
  if (!paused_ || !currentGame) return;
  const std::shared_ptr<Game> game = currentGame;
  Leave();
  if (game->type == GameTypes::Main) {
    if (engine::Button* button = ButtonCreator::GetLevelButton(game->Level())) button->Click();
  } else {
    ButtonActions::StartExtraMode(game->type);
  }
}

void TouchScript::PausedHome() {
  if (!paused_ || !currentGame) return;
  Leave();
  ButtonActions::GoHome();
}

void TouchScript::Leave() {
  Resume();
  if (currentGame->type != GameTypes::Main) {
    // An endless game ends where it was left, its score counted for the mode's best.
    CancelGame(currentGame->type == GameTypes::Survive);
    return;
  }
  // A main level left half-played changes nothing of the record.
  playing_ = false;
  inAction = onClick = firstEnter = false;
  ShowLine(false);
  GiveBackItemBalls();
  SetEnabled(false);
  DeleteBlocks();
  if (auto holder = engine::GameObject::Find("IntegrationObject"))
    if (auto* ads = holder->GetComponent<AdsScript>()) ads->HideBanner();
  if (adsScript) adsScript->HideBanner();
}

void TouchScript::OnApplicationFocus(bool hasFocus) {
  if (!hasFocus) Pause();
}

void TouchScript::OnApplicationPause(bool paused) {
  if (paused) Pause();
}

void TouchScript::OnApplicationQuit() { KeepEndlessGame(); }
