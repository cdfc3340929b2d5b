#include "board/Game.h"

#include "gameplay/TouchScript.h"
#include "platform/core/Log.h"
#include "progress/Settings.h"

Game::Game(GameTypes t, int32_t lvl, bool open)
    : type(t), blocks(std::make_shared<BlockMap>()), items(std::make_shared<ItemList>()) {
  if (lvl >= 2) {
    level = lvl;
    isOpen = open;
  } else if (lvl == 1) {
    level = 1;
    isOpen = true;
  } else {
    engine::Log::Error("Enter value bigger than 1");
  }
}

Game::Game(GameTypes t, int32_t lvl, std::string text, bool /*isOpen*/) : Game(t, lvl, false) {
  fileText = std::move(text);
}

engine::SpritePtr Game::GetAvatar() const {
  const char* path = "Buttons/Levels/lvl_lock_red";
  if (isOpen) {
    switch (stars) {
      case 0: path = "Buttons/Levels/lvl_0_yellow"; break;
      case 1: path = "Buttons/Levels/lvl_1_yellow"; break;
      case 2: path = "Buttons/Levels/lvl_2_yellow"; break;
      case 3: path = "Buttons/Levels/lvl_3_yellow"; break;
      default: break;
    }
  }
  return engine::Sprite::Load(path);
}

int32_t Game::StarsFor(int32_t score, int32_t max) {
  // 0.33333334f is the single-precision third (bit pattern 0x3EAAAAAB).
  const float third = 0.33333334f;
  const int32_t twice = static_cast<int32_t>(static_cast<uint32_t>(max) * 2u);
  const float t2 = static_cast<float>(twice) * third;
  const float t1 = static_cast<float>(max) * third;
  const float r = static_cast<float>(score);
  if (score >= max) return 3;
  if (t2 <= r) return 2;
  if (t1 < r) return 1;
  return 0;
}

void Game::SetRecord(int32_t rec) {
  if (record >= rec) return;
  record = rec;
  stars = StarsFor(rec, maxPoint);
}

void Game::MoveAllBlocks() {
  if (blocks && !blocks->Empty())
    for (const auto& block : blocks->Values()) block->localPosition.y += kBoardStep;
  if (items && !items->empty())
    for (const auto& item : *items) item->localPosition.y += kBoardStep;
}

void Game::StartGame(engine::GameObject* gamePlane, engine::GameObject* menu) {
  TouchScript* controller = Settings::GetTouchScript();
  if (!controller) {
    // Nothing could play the level: stay in the level list.
    engine::Log::Error("level " + std::to_string(level) + " cannot start: there is no play controller");
    return;
  }
  // The controller keeps the game it plays, so it must be shared; checked before the scene changes.
  std::shared_ptr<Game> self = weak_from_this().lock();
  if (!self) {
    engine::Log::Error("level " + std::to_string(level) + " cannot start: its game is not held by a shared pointer");
    return;
  }
  engine::GameObject* pausePanel = gamePlane ? gamePlane->FindChild("PausePanel") : nullptr;
  const bool menuWasActive = menu && menu->activeSelf();
  const bool planeWasActive = gamePlane && gamePlane->activeSelf();
  const bool pauseWasActive = pausePanel && pausePanel->activeSelf();
  if (menu) menu->SetActive(false);
  if (gamePlane) gamePlane->SetActive(true);
  if (pausePanel) pausePanel->SetActive(false);

  if (!LoadLevelFromFile(';')) {
    // Back to the level list rather than an empty board nobody can leave.
    if (pausePanel) pausePanel->SetActive(pauseWasActive);
    if (gamePlane) gamePlane->SetActive(planeWasActive);
    if (menu) menu->SetActive(menuWasActive);
    return;
  }
  controller->StartGame(self);
}
