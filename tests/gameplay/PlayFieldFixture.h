#pragma once
// The shipped scene, headless at 1080x1920, with the player's record in a fresh store of a
// temporary folder, and input injected as a player would give it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/Game.h"
#include "board/GameBlock.h"
#include "gameplay/Ball.h"
#include "gameplay/TouchScript.h"
#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"
#include "online/SuppliedSettings.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/scene/Resources.h"
#include "platform/services/KeyValueStore.h"
#include "platform/social/SocialNetwork.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiLayout.h"
#include "progress/Settings.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/LaidOut.h"

class PlayFieldTest : public ::testing::Test {
 public:
  // The screen the next fixture is made with (tests of other window shapes set it first).
  static inline std::pair<int, int> screenSize{1080, 1920};

 protected:
  static constexpr float kFrame = 1.0f / 60.0f;
  // The board's step towards the player after every turn, in its parent's units.
  static constexpr float kRowStep = -0.51f;

  PlayFieldTest() : PlayFieldTest(std::make_unique<engine::HeadlessBackend>(screenSize.first, screenSize.second)) {}
  explicit PlayFieldTest(std::unique_ptr<engine::Backend> backend) : engine(std::move(backend)) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Never the database of a server someone runs on this machine: a port nothing listens on,
    // unless the test has started a server of its own.
    if (!getenv("BALLGAME_DATABASE_URL")) {
      setenv("BALLGAME_DATABASE_URL", "http://127.0.0.1:1/", 1);
      ownsDatabaseUrl_ = true;
    }
    SuppliedSettings::Forget();
    engine::Log::SetEcho(false);
    engine::Log::Clear();
    engine::Random::InitState(7);
    engine::Time::SetTimeScale(1);
    Settings::UseStore(std::make_shared<engine::KeyValueStore>(storePath));
    // The social network's files go beside this test's store, never the player's.
    engine::SocialNetwork::SetDataFolder(folder.Path().string());
    engine.LoadScene(engine::Resources::Root() / "Scenes/Main.json");
    Frames(1);
    // A first run opens on today's gift; the player closes it before playing.
    openedOnGift = ButtonActions::dailyGiftsPanel && ButtonActions::dailyGiftsPanel->activeSelf();
    if (openedOnGift) ButtonActions::dailyGiftsPanel->SetActive(false);
    controller = Settings::GetTouchScript();
    area = engine.GetScene().FindPath("GameArea")->shared_from_this();
    camera = engine::Camera::main();
  }
  // Whatever a test does, the game logs no error doing it.
  void TearDown() override { EXPECT_EQ(Errors(), std::vector<std::string>{}) << "errors logged"; }
  ~PlayFieldTest() override {
    engine::Time::SetTimeScale(1);
    Settings::UseStore(nullptr);
    engine::SocialNetwork::SetDataFolder("");
    if (ownsDatabaseUrl_) unsetenv("BALLGAME_DATABASE_URL");
    SuppliedSettings::Forget();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  void Seconds(float s) { Frames(static_cast<int>(s / kFrame + 0.5f)); }
  // Frames until `done` holds, at most `seconds` of game time; whether it came to hold.
  bool RunUntil(const std::function<bool()>& done, float seconds = 30) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
      if (done()) return true;
      Step();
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
  float WorldHeightOf(engine::Vector2 screen) const { return camera->ScreenToWorldPoint({screen.x, screen.y, 0}).y; }
  // A screen point whose world point lies exactly at this height: the aim zone's limits are
  // compared exactly, and the pixel nearest to one rarely converts back to it.
  engine::Vector2 ScreenAtHeight(float worldX, float worldY) const {
    engine::Vector2 s = ScreenOfWorld(worldX, worldY);
    float up = s.y, down = s.y;
    for (int i = 0; i < 4096; ++i) {
      if (WorldHeightOf({s.x, up}) == worldY) return {s.x, up};
      if (WorldHeightOf({s.x, down}) == worldY) return {s.x, down};
      up = std::nextafter(up, 1e9f);
      down = std::nextafter(down, -1e9f);
    }
    ADD_FAILURE() << "no screen point lies exactly at world height " << worldY;
    return s;
  }
  // A control's rectangle as the UI lays it out, in screen pixels.
  engine::Rect ScreenRectOfControl(const engine::GameObject& control) {
    if (auto rect = engine_test::LaidOutRect(engine.GetScene(), &control)) return *rect;
    ADD_FAILURE() << control.Path() << " is not laid out";
    return {};
  }
  engine::Vector2 ScreenOfControl(const engine::GameObject& control) { return ScreenRectOfControl(control).center(); }
  void TapControl(const char* path) {
    engine::GameObject* control = engine.GetScene().FindPath(path);
    ASSERT_NE(control, nullptr) << path;
    Tap(ScreenOfControl(*control));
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
  // Down at `from`, moved to `to`, lifted there: one frame each.
  void Drag(engine::Vector2 from, engine::Vector2 to) {
    engine.Input().TouchDown(0, from);
    Frames(1);
    engine.Input().TouchMove(0, to);
    Frames(1);
    engine.Input().TouchUp(0, to);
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
  // A new game of an extra mode, started as the game-type panel starts it.
  std::shared_ptr<Game> StartMode(GameTypes type) {
    ButtonActions::StartExtraMode(type);
    std::shared_ptr<Game> game = controller->CurrentGame();
    Frames(1);
    return game;
  }
  void SetBalls(int n) { Settings::GetProgress().balls = n; }
  bool LineShown() const { return controller->lineRenderer && controller->lineRenderer->enabled(); }

  // Every frame notes the balls that joined the volley and the survival shots that left the
  // launcher, with the game time at which each was first seen.
  struct Launch {
    engine::GameObjectPtr ball;
    double at;
  };
  std::vector<Launch> volley, shots;
  // Launch times, in seconds after `since`.
  static std::vector<double> TimesAfter(const std::vector<Launch>& launches, double since) {
    std::vector<double> out;
    for (const auto& l : launches) out.push_back(l.at - since);
    return out;
  }
  void Step() {
    engine.Frame(kFrame);
    const double now = engine::Time::preciseTime();
    for (const auto& ball : TouchScript::balls)
      if (seenInVolley_.insert(ball->GetInstanceID()).second) volley.push_back({ball, now});
    for (const auto& ball : engine::GameObject::FindGameObjectsWithTag("Ball"))
      if (ball->name == "MainBall" && !seenInVolley_.count(ball->GetInstanceID()) &&
          seenShots_.insert(ball->GetInstanceID()).second)
        shots.push_back({ball, now});
  }
  static bool InVolley(const engine::GameObjectPtr& ball) {
    return std::find(TouchScript::balls.begin(), TouchScript::balls.end(), ball) != TouchScript::balls.end();
  }
  // Every ball of the volley is taken off the field at once, as if all had come home.
  static void RemoveVolley() {
    for (const auto& ball : TouchScript::balls) engine::Destroy(ball);
    TouchScript::balls.clear();
  }
  static engine::Rigidbody2D* Body(const engine::GameObjectPtr& ball) { return ball->GetComponent<engine::Rigidbody2D>(); }
  static Ball* BallOf(const engine::GameObjectPtr& ball) { return ball->GetComponent<Ball>(); }
  // The blocks of the board, top row first, left to right within a row.
  static std::vector<engine::GameObjectPtr> BlocksOf(const Game& game) {
    std::vector<engine::GameObjectPtr> blocks = game.Blocks()->Values();
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) {
      return a->localPosition.y != b->localPosition.y ? a->localPosition.y > b->localPosition.y
                                                      : a->localPosition.x < b->localPosition.x;
    });
    return blocks;
  }
  static int HealthOf(const engine::GameObjectPtr& block) { return block->GetComponent<GameBlock>()->Health(); }
  engine::GameObjectPtr Named(const char* path) {
    engine::GameObject* o = engine.GetScene().FindPath(path);
    return o ? o->shared_from_this() : nullptr;
  }
  // The block's picture, in world units, lies between the walls and under the top wall.
  void ExpectInsideTheWalls(const engine::GameObjectPtr& block) {
    const float half = 0.45f * block->LossyScale().x;
    const engine::Vector3 at = block->Position();
    // The menu's start-up fits the side walls to the screen (and "Left" ends up on the right).
    engine::GameObjectPtr a = Named("GameArea/Left"), b = Named("GameArea/Right");
    if (a->Position().x > b->Position().x) std::swap(a, b);
    const engine::GameObjectPtr top = Named("GameArea/Top");
    EXPECT_GE(at.x - half, a->Position().x + a->LossyScale().x / 2);
    EXPECT_LE(at.x + half, b->Position().x - b->LossyScale().x / 2);
    EXPECT_LE(at.y + half, top->Position().y - top->LossyScale().y / 2);
  }
  // Error lines, less the banner's position that showing an advert logs on purpose.
  static std::vector<std::string> Errors() {
    static const std::regex bannerPosition(R"(\(-?\d+, -?\d+\))");
    std::vector<std::string> out;
    for (const auto& e : engine::Log::Entries())
      // The banner's position and the native ad's arrival are written at error level on purpose.
      if (e.level == engine::Log::Level::Error && !std::regex_match(e.text, bannerPosition) &&
          e.text != "Unified native ad loaded!!!")
        out.push_back(e.text);
    return out;
  }

  // Wins `level` with one ball fired up at one weak block straight above the launcher.
  std::shared_ptr<Game> WinLevel(int level) {
    SetBalls(1);
    auto game = StartLevel(level, ";;;;;s1");
    FireUp();
    EXPECT_TRUE(RunUntil([&] { return !controller->Playing(); }, 20));
    EXPECT_EQ(Status(), "level is passed");
    return game;
  }
  std::string Status() const {
    auto* o = area->FindChild("PausePanel/Card/LevelText");
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "";
  }
  // The record read afresh from the device store, as the next start of the game reads it:
  // with the menu and the play field both shown, as the scene loads.
  void ReloadProgress() {
    ButtonActions::GoHome();
    area->SetActive(true);
    Settings::UseStore(std::make_shared<engine::KeyValueStore>(storePath));
    Settings::LoadProggress();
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
    EXPECT_FALSE(controller->Playing());
    EXPECT_FALSE(controller->enabled());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
  }

  engine_test::TempFolder folder;
  std::string storePath = folder / "device.sqlite";
  bool openedOnGift = false;  // the start-up showed the gift panel
  engine::Engine engine{std::make_unique<engine::HeadlessBackend>(screenSize.first, screenSize.second)};
  TouchScript* controller = nullptr;
  engine::GameObjectPtr area;
  engine::Camera* camera = nullptr;

 private:
  bool ownsDatabaseUrl_ = false;
  std::set<int> seenInVolley_, seenShots_;
};
