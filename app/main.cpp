// The game: the engine on the SDL platform, running the main scene until the window closes.
// BALLGAME_SEED=N starts the random numbers from N, so a game can be played again as it went;
// without it the seed is new each run and written to the log.
// BALLGAME_EXIT_AFTER_FIRST_FRAME=1 ends the program once its first frame is presented and
// prints how long that took from the process's start (tools/cold-start runs it so).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <random>
#include <string>

#include "platform/app/Engine.h"
#include "platform/app/SdlBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/StartupClock.h"
#include "platform/scene/Resources.h"

int main() {
  const auto scene = engine::Resources::Root() / "Scenes" / "Main.json";
  std::unique_ptr<engine::Engine> game;
  try {
    game = std::make_unique<engine::Engine>(std::make_unique<engine::SdlBackend>());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ballgame: %s\n", e.what());
    return 1;
  }
  uint32_t seed = std::random_device{}();
  if (const char* given = std::getenv("BALLGAME_SEED")) seed = static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
  engine::Random::InitState(seed);
  engine::Log::Info("random seed " + std::to_string(seed));
  try {
    game->LoadScene(scene);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ballgame: the scene cannot be loaded.\n  %s\n", e.what());
    return 1;
  }
  if (const char* once = std::getenv("BALLGAME_EXIT_AFTER_FIRST_FRAME"); once && std::string(once) == "1") {
    game->Frame(0);  // as the first frame of Run
    std::printf("first frame %.2f ms after process start\n", engine::StartupClock::MillisecondsSinceStart());
    std::fflush(stdout);
    return 0;
  }
  return game->Run();
}
