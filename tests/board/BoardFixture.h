#pragma once
// A play field as the game builds it: the main camera at half height 5 on a 1080x1920 screen,
// "GameArea" at scale 1 with the object that holds level blocks, and the play controller on
// "Background", registered with the progress facade.
#include <memory>
#include <string>

#include "board/Game.h"
#include "gameplay/TouchScript.h"
#include "progress/Settings.h"
#include "tests/support/HeadlessEngine.h"

class BoardTest : public HeadlessEngineTest {
 protected:
  BoardTest() {
    area = engine::GameObject::Create("GameArea");
    holder = engine::GameObject::Create("Blocks", area.get());
    background = engine::GameObject::Create("Background");
    controller = background->AddComponent<TouchScript>();
    Settings::SetTouchScript(controller);
    TouchScript::collisions = 0;
    TouchScript::record = 0;
  }
  ~BoardTest() override {
    Settings::SetTouchScript(nullptr);
    TouchScript::collisions = 0;
  }

  // A main level with `text`, loaded onto the board.
  std::shared_ptr<Game> Loaded(const std::string& text, int level = 3) {
    auto game = std::make_shared<Game>(GameTypes::Main, level, text, false);
    EXPECT_TRUE(game->LoadLevelFromFile(';')) << text;
    return game;
  }

  // The game the controller plays, so that dying blocks find their map.
  std::shared_ptr<Game> Playing(const std::string& text, GameTypes type = GameTypes::Main) {
    auto game = Loaded(text);
    game->type = type;
    controller->StartGame(game);
    return game;
  }

  engine::GameObjectPtr area, holder, background;
  TouchScript* controller = nullptr;
};
