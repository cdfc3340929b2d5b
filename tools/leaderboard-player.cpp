// One player of the online leaderboard, as a game process of its own, without a window:
//
//   leaderboard-player STORE NAME PLAYERS [SECONDS]
//
// plays the shipped scene on the record in the device store STORE, named NAME, against the
// database the settings name (BALLGAME_DATABASE_URL), until its user key is claimed and the
// leaderboard ranks PLAYERS players, or SECONDS (default 20) have passed. Prints
//   key N
//   ranking NAME1,NAME2,…   (by stars)
// and exits 0; 1 when the time ran out, 2 on a bad command line.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "online/FireBaseIntegration.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "platform/services/KeyValueStore.h"
#include "platform/social/SocialNetwork.h"
#include "progress/Settings.h"

namespace {

bool NameRanked(const std::vector<RatingEntry>& ranking, const std::string& name) {
  for (const auto& entry : ranking)
    if (entry.name == name) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: leaderboard-player STORE NAME PLAYERS [SECONDS]\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Standard output carries the answer only.
  engine::Log::SetEcho(false);
  const std::string name = argv[2];
  const size_t players = std::strtoul(argv[3], nullptr, 10);
  const double seconds = argc == 5 ? std::strtod(argv[4], nullptr) : 20;

  Settings::UseStore(std::make_shared<engine::KeyValueStore>(argv[1]));
  engine::SocialNetwork::SetDataFolder(std::filesystem::absolute(argv[1]).parent_path().string());
  engine::Engine engine(std::make_unique<engine::HeadlessBackend>(1080, 1920));
  engine.LoadScene(engine::Resources::Root() / "Scenes" / "Main.json");
  engine.Frame(1.0f / 60.0f);
  Settings::SetName(name);
  Settings::SaveSettings();

  // Frames at their real pace: the network answers in real time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    engine.Frame(1.0f / 60.0f);
    if (Settings::GetUserKey() != 0) {
      FireBaseIntegration::ListenToRankings("stars");  // as a leaderboard showing stars does
      const auto& ranking = FireBaseIntegration::GetSortedUsers("stars");
      if (ranking.size() >= players && NameRanked(ranking, name)) {
        std::printf("key %d\nranking ", Settings::GetUserKey());
        for (size_t i = 0; i < ranking.size(); ++i) std::printf("%s%s", i ? "," : "", ranking[i].name.c_str());
        std::printf("\n");
        return 0;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fprintf(stderr, "leaderboard-player: no key and ranking of %zu players within %.0f s\n", players, seconds);
  return 1;
}
