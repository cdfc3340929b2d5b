// The game: the engine on the SDL platform, running the main scene until the window closes.
// Its log goes to ballgame.log in the per-user data folder; the terminal shows only warnings and
// errors, or every line with --verbose.
// BALLGAME_SEED=N starts the random numbers from N, so a game can be played again as it went;
// without it the seed is new each run and written to the log.
// BALLGAME_EXIT_AFTER_FIRST_FRAME=1 ends the program once its first frame is presented and
// prints how long that took from the process's start, then each phase of the start-up ("phase
// MS ms NAME"; tools/cold-start runs it so).
// BALLGAME_FRAME_REPORT=1 prints the frames presented so far once a second of real time
// (tools/idle-cpu reads them).
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "platform/app/Engine.h"
#include "platform/app/SdlBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/StartupClock.h"
#include "platform/net/CurlLibrary.h"
#include "platform/scene/Resources.h"
#include "platform/scene/SceneLoader.h"
#include "platform/services/DataFolderLock.h"
#include "platform/services/KeyValueStore.h"

namespace {

constexpr const char* kUsage =
    "usage: ballgame [--verbose]\n"
    "  --verbose  show every line of the log on the terminal, not only warnings and errors\n"
    "The log is kept in ballgame.log of the per-user data folder.\n";

}  // namespace

int main(int argc, char** argv) {
  engine::StartupClock::Mark("loading the program");
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--verbose") == 0) {
      engine::Log::SetTerminalLevel(engine::Log::Level::Info);
    } else {
      const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
      if (!help) std::fprintf(stderr, "ballgame: unknown option '%s'\n", argv[i]);
      std::fputs(kUsage, help ? stdout : stderr);
      return help ? 0 : 2;
    }
  }
  // One game per data folder: two would each save over the other's progress. A second copy asks
  // the first to come to the front (SIGUSR1, waited for on a thread of its own, so it is blocked
  // in every thread from here on) and ends.
  sigset_t raise;
  sigemptyset(&raise);
  sigaddset(&raise, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &raise, nullptr);
  const std::string dataFolder = engine::DefaultDataFolder();
  const engine::DataFolderLock lock(dataFolder);
  if (!lock.Held() && lock.Problem().empty()) {
    std::fprintf(stderr, "ballgame: the game is already running on the data folder %s", dataFolder.c_str());
    if (lock.Holder() > 0) {
      std::fprintf(stderr, " (process %d); its window is brought to the front", static_cast<int>(lock.Holder()));
      kill(lock.Holder(), SIGUSR1);
    }
    std::fprintf(stderr, ".\n");
    return 1;
  }
  std::thread([raise] {
    for (int signal = 0;;)
      if (sigwait(&raise, &signal) == 0) engine::SdlBackend::RequestRaise();
  }).detach();

  const std::string logFile = dataFolder + "/ballgame.log";
  if (!engine::Log::OpenFile(logFile)) engine::Log::Warning("The log cannot be written to " + logFile);
  engine::Log::Info("ballgame starts; its log is " + logFile);
  engine::StartupClock::Mark("data folder and log");
  if (!lock.Problem().empty())
    engine::Log::Warning("Another copy of the game on this data folder cannot be kept off: " + lock.Problem());

  const auto scene = engine::Resources::Root() / "Scenes" / "Main.json";
  engine::SceneLoader::ParseAhead(scene);  // while the window opens
  // However main ends, after the game: a process that ends in the midst of libcurl's start-up,
  // which the database check begins on a thread of its own, crashes in it.
  struct EndsCurlLoading {
    ~EndsCurlLoading() { engine::net::EndCurlLoading(); }
  } endsCurlLoading;
  std::unique_ptr<engine::Engine> game;
  try {
    engine::SdlBackend::Options window;
    window.placementFile = dataFolder + "/window";
    window.pictureCacheFile = dataFolder + "/first-frame.pictures";
    game = std::make_unique<engine::Engine>(std::make_unique<engine::SdlBackend>(window));
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("ballgame: ") + e.what());
    return 1;
  }
  uint32_t seed = std::random_device{}();
  if (const char* given = std::getenv("BALLGAME_SEED")) seed = static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
  engine::Random::InitState(seed);
  engine::Log::Info("random seed " + std::to_string(seed));
  try {
    game->LoadScene(scene);
    engine::StartupClock::Mark("scene");
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("ballgame: the scene cannot be loaded: ") + e.what());
    return 1;
  }
  if (const char* once = std::getenv("BALLGAME_EXIT_AFTER_FIRST_FRAME"); once && std::string(once) == "1") {
    game->Frame(0);  // as the first frame of Run
    std::printf("first frame %.2f ms after process start\n", engine::StartupClock::MillisecondsSinceStart());
    for (const auto& [phase, ms] : engine::StartupClock::Phases()) std::printf("phase %.3f ms %s\n", ms, phase.c_str());
    std::fflush(stdout);
    return 0;
  }
  int status = 0;
  if (const char* report = std::getenv("BALLGAME_FRAME_REPORT"); report && std::string(report) == "1") {
    double next = game->GetBackend().Seconds() + 1;
    while (!game->Quitting()) {
      game->Tick();
      if (const double now = game->GetBackend().Seconds(); now >= next) {
        std::printf("frames presented %ld\n", game->PresentedFrames());
        std::fflush(stdout);
        next = now + 1;
      }
    }
  } else {
    status = game->Run();
  }
  engine::Log::Info("ballgame ends");
  return status;
}
