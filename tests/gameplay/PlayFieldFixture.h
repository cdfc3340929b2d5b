#pragma once
// The shipped scene, headless at 1080x1920, with the player's record in a fresh store of a
// temporary folder, and input injected as a player would give it.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "board/Game.h"
#include "gameplay/Ball.h"
#include "gameplay/TouchScript.h"
#include "menus/ButtonCreator.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/scene/Resources.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"
#include "tests/platform/ServicesTempFolder.h"

class PlayFieldTest : public ::testing::Test {
 protected:
  static constexpr float kFrame = 1.0f / 60.0f;

  PlayFieldTest() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::Log::SetEcho(false);
    engine::Log::Clear();
    engine::Random::InitState(7);
    engine::Time::SetTimeScale(1);
    Settings::UseStore(std::make_shared<engine::KeyValueStore>(storePath));
    engine.LoadScene(engine::Resources::Root() / "Scenes/Main.json");
    Frames(1);
    controller = Settings::GetTouchScript();
    area = engine.GetScene().FindPath("GameArea")->shared_from_this();
    camera = engine::Camera::main();
  }
  ~PlayFieldTest() override {
    engine::Time::SetTimeScale(1);
    Settings::UseStore(nullptr);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(kFrame);
  }
  void Seconds(float s) { Frames(static_cast<int>(s / kFrame + 0.5f)); }
  // Frames until `done` holds, at most `seconds` of game time; whether it came to hold.
  bool RunUntil(const std::function<bool()>& done, float seconds = 30) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
      if (done()) return true;
      engine.Frame(kFrame);
    }
    return done();
  }

  // Screen pixels of a point given in the play field's units.
  engine::Vector2 ScreenOf(engine::Vector3 local) const {
    engine::Vector3 s = camera->WorldToScreenPoint(area->TransformPoint(local));
    return {s.x, s.y};
  }
  // Screen pixels of a world point.
  engine::Vector2 ScreenOfWorld(float x, float y) const {
    engine::Vector3 s = camera->WorldToScreenPoint({x, y, 0});
    return {s.x, s.y};
  }
  void Tap(engine::Vector2 screen) {
    engine.Input().TouchDown(0, screen);
    Frames(1);
    engine.Input().TouchUp(0, screen);
    Frames(1);
  }
  void Click(engine::Vector2 screen) {
    engine.Input().PointerMove(screen);
    engine.Input().PointerButton(0, true);
    Frames(1);
    engine.Input().PointerButton(0, false);
    Frames(1);
  }
  // A volley straight up from the launcher.
  void FireUp() {
    const engine::Vector3 launcher = TouchScript::startBall->localPosition;
    Tap(ScreenOf({launcher.x, 1.0f, 0}));
  }

  // A main level with this text, started as its button in the level grid starts it.
  std::shared_ptr<Game> StartLevel(int level, const std::string& text) {
    auto game = Settings::GetMainGame(level);
    if (!game) {
      game = std::make_shared<Game>(GameTypes::Main, level, text, false);
      Settings::SetMainGame(game);
    }
    game->SetLevelText(text);
    game->SetIsOpen(true);
    if (engine::Button* button = ButtonCreator::GetLevelButton(level)) {
      button->interactable = true;
      button->Click();
    } else {
      game->StartGame(area.get(), nullptr);
    }
    Frames(1);
    return game;
  }
  // An extra-mode game handed to the controller, as the game-type panel does.
  std::shared_ptr<Game> StartMode(GameTypes type) {
    area->SetActive(true);
    if (auto* pause = area->FindChild("PausePanel")) pause->SetActive(false);
    auto game = std::make_shared<Game>(type, 1, true);
    controller->StartGame(game);
    Frames(1);
    return game;
  }
  void SetBalls(int n) { Settings::GetProgress().balls = n; }

  std::string Status() const {
    auto* o = area->FindChild("PausePanel/Card/LevelText");
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "";
  }
  std::string Saved() const {
    return engine::KeyValueStore(storePath).GetString(Settings::kSaveKey).value_or("<nothing saved>");
  }
  int Running() { return engine.GetScene().RunningRoutines(controller); }
  // Nothing of a game is left: no block, item or ball in the scene or in the lists, no routine.
  void ExpectNothingLeft(const Game& game) {
    Frames(1);  // destruction happens at the end of a frame
    for (const char* tag : {"Block", "Ball", "AddBall", "LineBlock", "DestroyBlock"})
      EXPECT_TRUE(engine::GameObject::FindGameObjectsWithTag(tag).empty()) << tag;
    EXPECT_TRUE(!game.Blocks() || game.Blocks()->Empty());
    EXPECT_TRUE(!game.Items() || game.Items()->empty());
    EXPECT_TRUE(TouchScript::balls.empty());
    EXPECT_EQ(Running(), 0);
    EXPECT_EQ(engine::Time::timeScale(), 1);
  }

  engine_test::TempFolder folder;
  std::string storePath = folder / "device.sqlite";
  engine::Engine engine{std::make_unique<engine::HeadlessBackend>(1080, 1920)};
  TouchScript* controller = nullptr;
  engine::GameObjectPtr area;
  engine::Camera* camera = nullptr;
};
