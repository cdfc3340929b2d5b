// The saving half of scripts/kill-saves: a player's record of 200 levels, saved over and over
// into a device store so that a kill lands inside a save.
//
//   save-loop make STORE    writes a record of 200 levels under "Save" (a new store file)
//   save-loop loop STORE    opens the store and loads the record as the game does (a damaged
//                           store is recovered), then changes and saves it without end;
//                           prints "saving" once the first save is done
//   save-loop check STORE   opens the store as the game does, then exit 0 when "Save" reads as
//                           a whole record of 200 levels with nothing damaged and no damaged
//                           copy was made; 1 (with the reason on stderr) when not; 2 when the
//                           store cannot be opened
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "board/Game.h"
#include "gameplay/TouchScript.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "progress/GameRecordAccess.h"
#include "progress/Settings.h"

namespace {

constexpr int kLevels = 200;

int Usage() {
  std::fprintf(stderr, "usage: save-loop make|loop|check STORE\n");
  return 2;
}

// The two scene objects LoadProggress looks up.
struct Scene {
  engine::Engine engine{std::make_unique<engine::HeadlessBackend>(1080, 1920)};
  engine::GameObjectPtr icon = engine::GameObject::Create("IconButton");
  engine::GameObjectPtr background = engine::GameObject::Create("Background");
  Scene() {
    icon->AddComponent<engine::Image>();
    background->AddComponent<TouchScript>();
  }
};

SavedProgress TwoHundredLevels() {
  SavedProgress p;
  p.name = "Username-4711";
  p.userAvatarName = "001-pandaBear";
  p.userBallName = "Ellipse";
  p.jsonDate = "06.03.2021";
  for (int level = 1; level <= kLevels; ++level) {
    auto game = std::make_shared<Game>(GameTypes::Main, level, "", true);
    GameRecordAccess::SetMaxPoint(*game, level * 10);
    if (level < kLevels) {
      game->SetRecord(level * 7);
      game->SetFinished(true);
    }
    p.mainGames.Add(level, std::move(game));
  }
  p.ballSkins.Add("moon", "Icons/png/moon");
  p.mainOpenedGamesCount = kLevels;
  return p;
}

std::string Check(const engine::KeyValueStore& store) {
  if (store.HasKey(Settings::kDamagedSaveKey)) return "a damaged copy was made";
  const auto text = store.GetString(Settings::kSaveKey);
  if (!text) return "no \"Save\"";
  std::string error;
  int damagedParts = 0;
  const auto record = SavedProgress::FromJson(*text, &error, &damagedParts);
  if (!record) return "\"Save\" is not a record: " + error;
  if (damagedParts > 0) return "\"Save\" has " + std::to_string(damagedParts) + " damaged part(s)";
  if (record->mainGames.Count() != kLevels)
    return "\"Save\" holds " + std::to_string(record->mainGames.Count()) + " levels";
  for (int level = 1; level <= kLevels; ++level) {
    const auto* game = record->mainGames.Find(level);
    if (!game || !*game || (*game)->Level() != level) return "level " + std::to_string(level) + " is not whole";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string mode = argv[1], path = argv[2];
  engine::Log::SetEcho(false);
  try {
    if (mode == "check") {
      const auto store = engine::KeyValueStore::OpenOrRecover(path);
      const std::string problem = Check(*store);
      if (problem.empty()) return 0;
      std::fprintf(stderr, "save-loop: %s\n", problem.c_str());
      return 1;
    }
    if (mode != "make" && mode != "loop") return Usage();

    Scene scene;
    auto store = engine::KeyValueStore::OpenOrRecover(path);
    Settings::UseStore(store);
    Settings::LoadProggress();
    if (mode == "make") {
      Settings::GetProgress() = TwoHundredLevels();
      Settings::SaveSettings();
      const std::string problem = Check(*store);
      if (!problem.empty()) std::fprintf(stderr, "save-loop: the record as made: %s\n", problem.c_str());
      return problem.empty() ? 0 : 1;
    }
    if (Settings::GetProgress().mainGames.Count() != kLevels) {
      std::fprintf(stderr, "save-loop: the store holds no record of %d levels: run make first\n", kLevels);
      return 1;
    }
    // Every save differs from the one before, as saves after play do.
    for (long n = 0;; ++n) {
      Settings::AddCrystals(1);
      (*Settings::GetProgress().mainGames.Find(static_cast<int32_t>(n % kLevels) + 1))->SetRecord(static_cast<int32_t>(n));
      engine::Log::Clear();
      Settings::SaveSettings();
      if (!engine::Log::Contains("Proggress saved")) {
        std::fprintf(stderr, "save-loop: a save failed\n");
        return 1;
      }
      if (n == 0) {
        std::puts("saving");
        std::fflush(stdout);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "save-loop: %s\n", e.what());
    return 2;
  }
}
