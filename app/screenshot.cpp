// Renders the main scene without a display to a PNG, optionally after a short script of input.
//
//   screenshot OUT.png [FRAMES] [--input SCRIPT] [--scene FILE] [--size WIDTHxHEIGHT] [--seed N]
//              [--store FILE]
//
// The player's record comes from a fresh store in a temporary folder (a first run), or from
// FILE: the player's own store is never read or written.
// Random numbers start from a fixed seed (1 unless given), so the same command gives the same
// picture.
// The scene runs FRAMES frames of 1/60 s (default 60) after the script, then is drawn. Script
// lines (pixels of the picture, origin at its top left; '#' starts a comment):
//   tap X Y               a touch down, then up a frame later
//   click X Y             the same with the pointer's left button
//   down X Y / move X Y / up X Y     finger 0 by hand
//   drag X1 Y1 X2 Y2 [N]  a touch moved from one point to the other over N frames (default 10)
//   type TEXT             text for the focused input field
//   key backspace|enter|back
//   wait N                N frames
//   shot FILE             an extra picture at that moment
//   level N               main level N started as its button in the level grid starts it, opened
//                         first as for a player who has reached it
//   balls N               the player's ball count becomes N
//   mode classic|survive  a new game of that mode, as the play-modes panel starts it
//   leaderboard FILE      the online database as FILE holds it (JSON: one player's record per
//                         key), as if its live listener had just delivered it
//   userkey N             the player's user key becomes N (its child of the leaderboard)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <SDL.h>

#include "board/Game.h"
#include "gameplay/TouchScript.h"
#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"
#include "online/FireBaseIntegration.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Resources.h"
#include "platform/services/DataSnapshot.h"
#include "platform/services/KeyValueStore.h"
#include "platform/social/SocialNetwork.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "progress/Settings.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: screenshot OUT.png [FRAMES] [--input SCRIPT] [--scene FILE] [--size WIDTHxHEIGHT] [--seed N]\n"
               "                  [--store FILE]\n"
               "  FRAMES  frames of 1/60 s run before the picture is taken (default 60)\n"
               "  SCRIPT  input to play first, one command a line:\n"
               "          tap X Y | click X Y | down X Y | move X Y | up X Y | drag X1 Y1 X2 Y2 [N]\n"
               "          type TEXT | key backspace|enter|back | wait N | shot FILE | level N | balls N\n"
               "          mode classic|survive\n"
               "          leaderboard FILE | userkey N\n"
               "          (X, Y in pixels of the picture, from its top left)\n");
  return 2;
}

class Runner {
 public:
  Runner(int width, int height)
      : width_(width), height_(height), engine_(std::make_unique<engine::HeadlessBackend>(width, height)) {}

  engine::Engine& Engine() { return engine_; }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Frame(1.0f / 60.0f);
  }

  bool Shot(const std::string& file) { return engine::DrawSceneToPng(engine_.GetScene(), file, width_, height_); }

  // Pictures count from the top; the engine's screen from the bottom.
  engine::Vector2 At(float x, float y) const { return {x, static_cast<float>(height_) - y}; }

  // Plays one script line; false with a message when it is not understood.
  bool Run(const std::string& line, int lineNo) {
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd) || cmd[0] == '#') return true;
    auto bad = [&] {
      std::fprintf(stderr, "screenshot: script line %d not understood: %s\n", lineNo, line.c_str());
      return false;
    };
    auto& input = engine_.Input();
    float x = 0, y = 0, x2 = 0, y2 = 0;
    if (cmd == "tap" || cmd == "click") {
      if (!(in >> x >> y)) return bad();
      if (cmd == "tap") {
        input.TouchDown(0, At(x, y));
        Frames(1);
        input.TouchUp(0, At(x, y));
      } else {
        input.PointerMove(At(x, y));
        input.PointerButton(0, true);
        Frames(1);
        input.PointerButton(0, false);
      }
      Frames(1);
    } else if (cmd == "down" || cmd == "move" || cmd == "up") {
      if (!(in >> x >> y)) return bad();
      if (cmd == "down") input.TouchDown(0, At(x, y));
      else if (cmd == "move") input.TouchMove(0, At(x, y));
      else input.TouchUp(0, At(x, y));
      Frames(1);
    } else if (cmd == "drag") {
      int n = 10;
      if (!(in >> x >> y >> x2 >> y2)) return bad();
      in >> n;
      n = std::max(1, n);
      input.TouchDown(0, At(x, y));
      Frames(1);
      for (int i = 1; i <= n; ++i) {
        float t = static_cast<float>(i) / n;
        input.TouchMove(0, At(x + (x2 - x) * t, y + (y2 - y) * t));
        Frames(1);
      }
      input.TouchUp(0, At(x2, y2));
      Frames(1);
    } else if (cmd == "type") {
      std::string rest;
      std::getline(in >> std::ws, rest);
      engine::EventSystem::TypeText(rest);
      Frames(1);
    } else if (cmd == "key") {
      std::string k;
      if (!(in >> k)) return bad();
      if (k == "backspace") engine::EventSystem::Backspace();
      else if (k == "enter") engine::EventSystem::Submit();
      else if (k == "back") input.BackKey();
      else return bad();
      Frames(1);
    } else if (cmd == "wait") {
      int n = 0;
      if (!(in >> n)) return bad();
      Frames(n);
    } else if (cmd == "shot") {
      std::string file;
      if (!(in >> file)) return bad();
      if (!Shot(file)) return false;
    } else if (cmd == "mode") {
      std::string name;
      if (!(in >> name) || (name != "classic" && name != "survive")) return bad();
      // From the menu, as a player gets there: a game in play is left through its pause first.
      if (TouchScript* controller = Settings::GetTouchScript(); controller && controller->Playing()) {
        controller->Pause();
        controller->PausedHome();
      }
      ButtonActions::StartExtraMode(name == "classic" ? GameTypes::Classic : GameTypes::Survive);
      Frames(1);
    } else if (cmd == "level") {
      int level = 0;
      if (!(in >> level)) return bad();
      std::shared_ptr<Game> game = Settings::GetMainGame(level);
      engine::Button* button = ButtonCreator::GetLevelButton(level);
      if (!game || !button) {
        std::fprintf(stderr, "screenshot: line %d: there is no level %d\n", lineNo, level);
        return false;
      }
      game->SetIsOpen(true);
      button->interactable = true;
      button->Click();
      Frames(1);
    } else if (cmd == "balls") {
      int balls = 0;
      if (!(in >> balls) || balls < 0) return bad();
      Settings::GetProgress().balls = balls;
    } else if (cmd == "userkey") {
      int key = 0;
      if (!(in >> key) || key < 0) return bad();
      Settings::SetUserKey(key);
    } else if (cmd == "leaderboard") {
      std::string file;
      if (!(in >> file)) return bad();
      std::ifstream text(file, std::ios::binary);
      std::string error;
      std::optional<engine::DataSnapshot> snapshot =
          text ? engine::DataSnapshot::FromJson(std::string(std::istreambuf_iterator<char>(text), {}), &error)
               : std::nullopt;
      if (!snapshot) {
        std::fprintf(stderr, "screenshot: line %d: no leaderboard in %s %s\n", lineNo, file.c_str(), error.c_str());
        return false;
      }
      FireBaseIntegration::SetSnapshot(std::make_shared<const engine::DataSnapshot>(std::move(*snapshot)));
    } else {
      return bad();
    }
    return true;
  }

 private:
  int width_, height_;
  engine::Engine engine_;
};

}  // namespace

int main(int argc, char** argv) {
  // Nothing here may need a display or a sound card.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Pictures never join the online leaderboard: its board comes from `leaderboard FILE`.
  setenv("BALLGAME_DATABASE_URL", "http://127.0.0.1:1/", 1);

  std::string out, script, scene = (engine::Resources::Root() / "Scenes" / "Main.json").string();
  int frames = 60, width = 1080, height = 1920;
  unsigned long seed = 1;
  std::string store;
  bool framesSet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--input" || a == "--scene" || a == "--size" || a == "--seed" || a == "--store") && i + 1 < argc) {
      std::string v = argv[++i];
      if (a == "--input") script = v;
      else if (a == "--store") store = v;
      else if (a == "--scene") scene = v;
      else if (a == "--seed") seed = std::strtoul(v.c_str(), nullptr, 10);
      else if (std::sscanf(v.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return Usage();
    } else if (a == "-h" || a == "--help") {
      return Usage();
    } else if (out.empty()) {
      out = a;
    } else if (!framesSet) {
      char* end = nullptr;
      long n = std::strtol(a.c_str(), &end, 10);
      if (*end || n < 0) return Usage();
      frames = static_cast<int>(n);
      framesSet = true;
    } else {
      return Usage();
    }
  }
  if (out.empty()) return Usage();

  std::filesystem::path scratch;
  if (store.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ballgame-shot-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::fprintf(stderr, "screenshot: no temporary folder for the record\n");
      return 1;
    }
    scratch = pattern;
    store = (scratch / "device.sqlite").string();
  }
  struct RemoveScratch {
    std::filesystem::path path;
    ~RemoveScratch() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  } removeScratch{scratch};
  // A damaged FILE is recovered as the game would recover it (the old file kept beside it).
  try {
    Settings::UseStore(engine::KeyValueStore::OpenOrRecover(store));
  } catch (const engine::StoreError& e) {
    std::fprintf(stderr, "screenshot: the record cannot be opened: %s\n", e.what());
    return 1;
  }
  // The social network's files go beside the record the pictures play on.
  engine::SocialNetwork::SetDataFolder(std::filesystem::absolute(store).parent_path().string());

  try {
    Runner runner(width, height);
    engine::Random::InitState(static_cast<uint32_t>(seed));
    try {
      runner.Engine().LoadScene(scene);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "screenshot: the scene cannot be loaded.\n  %s\n", e.what());
      return 1;
    }
    if (!script.empty()) {
      std::ifstream in(script);
      if (!in) {
        std::fprintf(stderr, "screenshot: cannot read the input script %s\n", script.c_str());
        return 1;
      }
      std::string line;
      for (int n = 1; std::getline(in, line); ++n)
        if (!runner.Run(line, n)) return 1;
    }
    runner.Frames(frames);
    if (!runner.Shot(out)) {
      std::fprintf(stderr, "screenshot: could not write %s\n", out.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screenshot: %s\n", e.what());
    return 1;
  }
  Settings::UseStore(nullptr);
  SDL_Quit();
  return 0;
}
