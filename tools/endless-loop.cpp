// The playing half of scripts/kill-endless: the shipped scene on a device store, playing Classic
// volley after volley so that a kill lands in the middle of a game, and the next start's check.
//
//   endless-loop play STORE   starts the game as a player's next start does; takes up the game
//                             it offers, or starts Classic; fires volleys at random angles
//                             without end, a new game after each one ends. Prints "playing"
//                             once in play, then "kept TURN SCORE HASH" whenever the game put
//                             aside in the store changes ("kept none" when there is none)
//   endless-loop check STORE  starts the game on the store as the next start does; prints
//                             "offered TURN SCORE HASH", or "none BEST" (Classic's best) when
//                             nothing is offered.
//                             Exit 1 (the reason on stderr) when the record is damaged or the
//                             game put aside was dropped as damaged; 2 on trouble of its own
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "gameplay/EndlessGameState.h"
#include "gameplay/TouchScript.h"
#include "menus/ButtonActions.h"
#include "online/FBIntegration.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/render/Camera.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

int Usage() {
  std::fprintf(stderr, "usage: endless-loop play|check STORE\n");
  return 2;
}

// FNV-1a: enough to tell two kept games apart in the log.
std::string Hash(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char out[20];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

std::string Describe(const std::optional<std::string>& kept) {
  if (!kept) return "none";
  const auto state = EndlessGameState::FromJson(*kept, nullptr);
  if (!state) return "unreadable " + Hash(*kept);
  return std::to_string(state->turn) + " " + std::to_string(state->score) + " " + Hash(*kept);
}

class PlayedGame {
 public:
  explicit PlayedGame(const std::string& store) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Never a leaderboard someone runs on this machine.
    setenv("BALLGAME_DATABASE_URL", "http://127.0.0.1:1/", 1);
    engine::Log::SetEcho(false);
    engine::Random::InitState(std::random_device{}());
    Settings::UseStore(engine::KeyValueStore::OpenOrRecover(store));
    // The social log-in sheet would cover the offer; a player answers it once.
    Settings::SetStoredValue(FBIntegration::kLoginAnswerKey, "declined");
    engine.LoadScene(engine::Resources::Root() / "Scenes/Main.json");
    engine.Frame(kFrame);
    controller = Settings::GetTouchScript();
    if (!controller) throw std::runtime_error("the scene has no play controller");
  }

  engine::Button* OfferButton(const char* which) {
    engine::GameObject* button = engine.GetScene().FindPath(std::string("ResumeDialog/Card/") + which);
    return button ? button->GetComponent<engine::Button>() : nullptr;
  }
  std::string OfferTitle() {
    engine::GameObject* title = engine.GetScene().FindPath("ResumeDialog/Card/Title");
    auto* text = title ? title->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "";
  }

  void Play() {
    // Today's gift, open at a start, is closed before playing.
    if (ButtonActions::dailyGiftsPanel) ButtonActions::dailyGiftsPanel->SetActive(false);
    if (engine::Button* resume = OfferButton("Resume")) resume->Click();
    else ButtonActions::StartExtraMode(GameTypes::Classic);
    std::puts("playing");
    std::fflush(stdout);
    std::mt19937 aim(std::random_device{}());
    std::string last = "-";
    for (;;) {
      if (!controller->Playing()) ButtonActions::StartExtraMode(GameTypes::Classic);
      if (!controller->VolleyInPlay()) Fire(std::uniform_real_distribution<float>(-2.2f, 2.2f)(aim));
      engine.Frame(kFrame);
      const std::string now = Describe(Settings::GetStoredValue(EndlessGameState::kStoreKey));
      if (now != last) {
        std::printf("kept %s\n", now.c_str());
        std::fflush(stdout);
        last = now;
      }
    }
  }

  engine::Engine engine{std::make_unique<engine::HeadlessBackend>(1080, 1920)};
  TouchScript* controller = nullptr;

 private:
  // A press and release above the launcher, `dx` to its side, in the play area's units.
  void Fire(float dx) {
    engine::GameObject* area = engine.GetScene().FindPath("GameArea");
    engine::Camera* camera = engine::Camera::main();
    if (!area || !camera || !TouchScript::startBall) return;
    const engine::Vector3 launcher = TouchScript::startBall->localPosition;
    const engine::Vector3 s = camera->WorldToScreenPoint(area->TransformPoint({launcher.x + dx, 1.0f, 0}));
    engine.Input().TouchDown(0, {s.x, s.y});
    engine.Frame(kFrame);
    engine.Input().TouchUp(0, {s.x, s.y});
  }
};

// What is wrong with the stored record, or "".
std::string RecordProblem(const engine::KeyValueStore& store) {
  if (store.HasKey(Settings::kDamagedSaveKey)) return "a damaged copy of the record was made";
  const auto text = store.GetString(Settings::kSaveKey);
  if (!text) return "";  // the first round may be killed before the first save
  std::string error;
  int damagedParts = 0;
  if (!SavedProgress::FromJson(*text, &error, &damagedParts)) return "\"Save\" is not a record: " + error;
  if (damagedParts > 0) return "\"Save\" has " + std::to_string(damagedParts) + " damaged part(s)";
  return "";
}

int Check(const std::string& path) {
  std::optional<std::string> kept;
  {
    const auto store = engine::KeyValueStore::OpenOrRecover(path);
    if (const std::string problem = RecordProblem(*store); !problem.empty()) {
      std::fprintf(stderr, "endless-loop: %s\n", problem.c_str());
      return 1;
    }
    kept = store->GetString(EndlessGameState::kStoreKey);
  }
  PlayedGame game(path);
  const bool offered = game.OfferButton("Resume") != nullptr;
  std::string problem;
  if (kept && !offered) problem = "a game was put aside but not offered (" + Describe(kept) + ")";
  else if (!kept && offered) problem = "a game is offered with none put aside";
  else if (offered && game.OfferTitle() != "Resume Classic?") problem = "the offer reads \"" + game.OfferTitle() + "\"";
  const auto best = Settings::GetExGame(GameTypes::Classic);
  if (problem.empty())
    std::printf("%s\n", kept ? ("offered " + Describe(kept)).c_str()
                             : ("none " + std::to_string(best ? best->Record() : 0)).c_str());
  else std::fprintf(stderr, "endless-loop: %s\n", problem.c_str());
  std::fflush(stdout);
  // Every write has landed: the start's work still running on other threads (loading the
  // network and audio libraries, drawing pictures) is not waited for, as a killed game's is not.
  std::_Exit(problem.empty() ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string mode = argv[1], path = argv[2];
  try {
    if (mode == "check") return Check(path);
    if (mode != "play") return Usage();
    PlayedGame game(path);
    game.Play();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "endless-loop: %s\n", e.what());
    return 2;
  }
}
