#pragma once
// The shipped scene, headless at 1080x1920, with the player's record in a store of its own
// temporary folder (never the player's real one), the shipped levels, and the player's side of
// a volley: a finger put down in the aim zone, moved and lifted. The play benchmarks and
// tools/tunnel-check run on it.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "board/Game.h"
#include "board/LevelText.h"
#include "gameplay/TouchScript.h"
#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/scene/Resources.h"
#include "online/SuppliedSettings.h"
#include "platform/services/KeyValueStore.h"
#include "platform/social/SocialNetwork.h"
#include "platform/ui/Button.h"
#include "progress/Settings.h"

namespace play {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ballgame-play-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

struct ShippedLevel {
  int level = 0;
  std::string text;
  int filledCells = 0;
};

inline int FilledCells(const std::string& text) {
  int n = 0;
  for (auto row : LevelText::Split(text, '\n'))
    for (auto cell : LevelText::Split(row, ';')) n += LevelText::IsFilled(cell);
  return n;
}

// content/Levels, by level number.
inline std::vector<ShippedLevel> ShippedLevels() {
  std::vector<ShippedLevel> levels;
  for (const auto& t : engine::Resources::LoadAllTexts("Levels"))
    levels.push_back({LevelText::ParseHealth(t.name), t.text, FilledCells(t.text)});
  std::sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) { return a.level < b.level; });
  return levels;
}

// The level with the most filled cells; the lowest number among equals. Null when there is none.
inline const ShippedLevel* DensestLevel(const std::vector<ShippedLevel>& levels) {
  const ShippedLevel* densest = nullptr;
  for (const auto& l : levels)
    if (!densest || l.filledCells > densest->filledCells) densest = &l;
  return densest;
}

inline const ShippedLevel* LevelNumber(const std::vector<ShippedLevel>& levels, int number) {
  for (const auto& l : levels)
    if (l.level == number) return &l;
  return nullptr;
}

class PlayField {
 public:
  static constexpr float kFrame = 1.0f / 60.0f;
  // Where the finger is lifted, in world units of height: inside the aim zone (-0.83 to 0.8),
  // high enough that no aim across the field is flattened.
  static constexpr float kReleaseHeight = -0.5f;
  static constexpr float kDownHeight = -0.55f;
  // Kept off the screen's side edges, in world units.
  static constexpr float kEdgeMargin = 0.01f;

  // The database address defaults to a port nothing listens on; an address that is not one
  // (such as "offline") keeps the game from starting any network thread at all.
  explicit PlayField(uint32_t seed = 7, const char* databaseUrl = "http://127.0.0.1:1/",
                     const std::string& storePath = "") {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::Log::SetEcho(false);
    engine::Log::Clear();
    engine::Random::InitState(seed);
    engine::Time::SetTimeScale(1);
    Settings::UseStore(std::make_shared<engine::KeyValueStore>(storePath.empty() ? folder_.File("device.sqlite") : storePath));
    // Nothing of a benchmark reaches the player's files or a database server on this machine.
    engine::SocialNetwork::SetDataFolder(folder_.File(""));
    setenv("BALLGAME_DATABASE_URL", databaseUrl, 1);
    SuppliedSettings::Forget();
    engine.LoadScene(engine::Resources::Root() / "Scenes/Main.json");
    engine.Frame(kFrame);
    // A first run opens on today's gift; the player closes it before playing.
    if (ButtonActions::dailyGiftsPanel && ButtonActions::dailyGiftsPanel->activeSelf())
      ButtonActions::dailyGiftsPanel->SetActive(false);
    controller = Settings::GetTouchScript();
    if (engine::GameObject* a = engine.GetScene().FindPath("GameArea")) area = a->shared_from_this();
    camera = engine::Camera::main();
    if (!controller || !area || !camera)
      throw std::runtime_error("the shipped scene has no play controller, GameArea or camera");
  }
  ~PlayField() {
    engine::Time::SetTimeScale(1);
    Settings::UseStore(nullptr);
  }
  PlayField(const PlayField&) = delete;
  PlayField& operator=(const PlayField&) = delete;

  void Frame() { engine.Frame(kFrame); }

  // The level started as its button in the level grid starts it.
  std::shared_ptr<Game> StartLevel(const ShippedLevel& level) {
    auto game = Settings::GetMainGame(level.level);
    if (!game) {
      game = std::make_shared<Game>(GameTypes::Main, level.level, level.text, false);
      Settings::SetMainGame(game);
    }
    game->SetLevelText(level.text);
    game->SetIsOpen(true);
    if (engine::Button* button = ButtonCreator::GetLevelButton(level.level)) {
      button->interactable = true;
      button->Click();
    } else {
      // A level the grid does not list (a draft): the menu goes as its button would make it go.
      game->StartGame(area.get(), ButtonCreator::MenuRoot());
    }
    Frame();
    return game;
  }

  // Angles (radians from the +x axis) at which a finger on the screen can aim from where the
  // launcher stands now.
  struct AimRange {
    float low, high;
  };
  AimRange Aimable() const {
    const engine::Vector3 l = Launcher();
    const float half = camera->HalfWidth() - kEdgeMargin;
    const float x0 = camera->gameObject()->Position().x;
    const float rise = kReleaseHeight - l.y;
    return {std::atan2(rise, x0 + half - l.x), std::atan2(rise, x0 - half - l.x)};
  }

  // A volley at `angle` (radians from +x, kept to what a finger on the screen can reach): the
  // finger goes down and moves along the aim line, one frame each, and is lifted; the release
  // is seen in the caller's next frame.
  void Aim(float angle) {
    const AimRange range = Aimable();
    angle = std::clamp(angle, range.low, range.high);
    const engine::Vector3 l = Launcher();
    auto along = [&](float height) {
      const float run = (height - l.y) * std::cos(angle) / std::sin(angle);
      return Screen({l.x + run, height, 0});
    };
    engine.Input().TouchDown(0, along(kDownHeight));
    Frame();
    engine.Input().TouchMove(0, along(kReleaseHeight));
    Frame();
    engine.Input().TouchUp(0, along(kReleaseHeight));
  }

  // The angle from the launcher to the lowest block (the one nearest the launcher among
  // equals), or straight up on an empty board.
  float AngleToLowestBlock(const Game& game) const {
    const engine::Vector3 l = Launcher();
    const engine::GameObject* lowest = nullptr;
    if (game.Blocks())
      for (const auto& b : game.Blocks()->Values()) {
        if (!engine::Exists(b)) continue;
        const engine::Vector3 p = b->Position();
        if (!lowest || p.y < lowest->Position().y ||
            (p.y == lowest->Position().y && std::abs(p.x - l.x) < std::abs(lowest->Position().x - l.x)))
          lowest = b.get();
      }
    if (!lowest) return 1.5707963f;
    const engine::Vector3 p = lowest->Position();
    return std::atan2(p.y - l.y, p.x - l.x);
  }

  engine::Vector3 Launcher() const {
    return TouchScript::startBall ? TouchScript::startBall->Position()
                                  : area->TransformPoint({0, TouchScript::kLauncherHeight, 0});
  }
  engine::Vector2 Screen(engine::Vector3 world) const {
    const engine::Vector3 s = camera->WorldToScreenPoint(world);
    return {s.x, s.y};
  }

 private:
  ScratchFolder folder_;

 public:
  engine::Engine engine{std::make_unique<engine::HeadlessBackend>(1080, 1920)};
  TouchScript* controller = nullptr;
  engine::GameObjectPtr area;
  engine::Camera* camera = nullptr;
};

}  // namespace play
