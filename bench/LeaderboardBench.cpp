// The leaderboard over a database of 100,000 players whose records each hold 45 played levels
// (about 6.5 KB of JSON, as the game writes it):
//   BM_IngestSnapshot      a new snapshot taken in: every record read once
//   BM_IngestChangedPlayer the snapshot after one player's save: only that record read again
//   BM_RankFromKept        a ranking from the numbers kept at ingest (what the game does)
//   BM_RankByReadingAll    a ranking that reads every record again, as a plain reading of the
//                          service's rule would, for comparison in the same run
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/Game.h"
#include "online/CategoryValue.h"
#include "online/FireBaseIntegration.h"
#include "online/RatingEntry.h"
#include "platform/core/Log.h"
#include "platform/services/DataSnapshot.h"
#include "progress/SavedProgress.h"

namespace {

constexpr int kPlayers = 100000;
constexpr int kLevels = 45;

std::vector<engine::DataSnapshot::Child> Players() {
  SavedProgress record;
  for (int level = 1; level <= kLevels; ++level) {
    auto game = std::make_shared<Game>(GameTypes::Main, level, ";;s4;;;s4;;;s4;;\n;s2;;;s2;;s2;;;s2;", true);
    game->SetRecord(level * 37);
    record.mainGames.Set(level, game);
  }
  engine::Json value = record.ToJsonValue();
  std::vector<engine::DataSnapshot::Child> children;
  children.reserve(kPlayers);
  for (int i = 0; i < kPlayers; ++i) {
    value["name"] = "Player " + std::to_string(i);
    value["userAvatarName"] = "00" + std::to_string(1 + i % 9) + "-pandaBear";
    value["stars"] = (i * 7919) % 135;
    value["mainOpenedGamesCount"] = 1 + (i * 31) % 45;
    value["userKey"] = i + 1;
    children.push_back({std::to_string(i + 1), value.dump()});
  }
  return children;
}

const std::vector<engine::DataSnapshot::Child>& Children() {
  static const auto children = Players();
  return children;
}

std::shared_ptr<const engine::DataSnapshot> Database() {
  static const auto database = std::make_shared<const engine::DataSnapshot>(Children());
  return database;
}

void BM_IngestSnapshot(benchmark::State& state) {
  engine::Log::SetEcho(false);
  const auto database = Database();
  for (auto _ : state) {
    FireBaseIntegration::SetSnapshot(nullptr);
    FireBaseIntegration::SetSnapshot(database);
  }
  state.counters["players"] = kPlayers;
}
BENCHMARK(BM_IngestSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IngestChangedPlayer(benchmark::State& state) {
  auto changed = Children();
  FireBaseIntegration::SetSnapshot(Database());
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    engine::Json one = engine::Json::parse(changed[500].rawJson);
    one["stars"] = ++round;
    changed[500].rawJson = one.dump();
    auto next = std::make_shared<const engine::DataSnapshot>(changed);
    state.ResumeTiming();
    FireBaseIntegration::SetSnapshot(next);
  }
}
BENCHMARK(BM_IngestChangedPlayer)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RankFromKept(benchmark::State& state) {
  FireBaseIntegration::SetSnapshot(Database());
  for (auto _ : state) benchmark::DoNotOptimize(FireBaseIntegration::GetSortedUsers("stars").data());
}
BENCHMARK(BM_RankFromKept)->Unit(benchmark::kMillisecond);

void BM_RankByReadingAll(benchmark::State& state) {
  const auto database = Database();
  std::vector<RatingEntry> list;
  for (auto _ : state) {
    list.clear();
    for (const auto& child : database->Children())
      if (auto record = SavedProgress::FromJson(child.rawJson))
        list.push_back({record->name, record->userAvatarName, CategoryValue(*record, "stars", "mainGame")});
    std::stable_sort(list.begin(), list.end(), [](const RatingEntry& a, const RatingEntry& b) { return a.value < b.value; });
    std::reverse(list.begin(), list.end());
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_RankByReadingAll)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
