// The leaderboard over a database of 100,000 players whose records each hold 45 played levels
// (about 6.5 KB of JSON, as the game writes it):
//   BM_IngestSnapshot      a new snapshot taken in: every record read once
//   BM_IngestChangedPlayer the snapshot after one player's save: only that record read again
//   BM_RankFromKept        a ranking from the numbers kept at ingest (what the game does)
//   BM_RankByReadingAll    a ranking that reads every record again, as a plain reading of the
//                          service's rule would, for comparison in the same run
//   BM_LeaderboardScreen   the shipped menu drawn at 1080x1920 in software, with what a device
//                          holds at a database of /players:N: the levels top (at most 100 of
//                          them) and its own child. From the tap on "RatingButton" to the frame
//                          that draws the rows (frames counted at least 1/60 s, as a display
//                          shows them), the memory the rows add, the median frame while the board
//                          is open and the 99th percentile frame while a finger scrolls it, each
//                          the middle of three runs. The
//                          10-player board is the first of the run, to compare the others with.
//                          Only the top's players are made whole; the others are their numbers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/MenuScene.h"
#include "menus/ButtonCreator.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"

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

// The avatars the game ships.
constexpr const char* kAvatars[] = {"001-pandaBear", "002-fox",  "003-owl",   "004-cat", "005-penguin", "006-rabbit",
                                    "007-frog",      "008-lion", "009-koala", "010-pig", "011-monkey",  "012-tiger"};

// Player i's opened levels, spread over the players.
int OpenedLevels(int i) { return 1 + static_cast<int>((static_cast<int64_t>(i) * 7919) % 1000003); }

std::vector<engine::DataSnapshot::Child> Players(int players = kPlayers, int levels = kLevels,
                                                 const std::vector<int>& only = {}) {
  SavedProgress record;
  for (int level = 1; level <= levels; ++level) {
    auto game = std::make_shared<Game>(GameTypes::Main, level, ";;s4;;;s4;;;s4;;\n;s2;;;s2;;s2;;;s2;", true);
    game->SetRecord(level * 37);
    record.mainGames.Set(level, game);
  }
  engine::Json value = record.ToJsonValue();
  std::vector<engine::DataSnapshot::Child> children;
  std::vector<int> all;
  if (only.empty())
    for (int i = 0; i < players; ++i) all.push_back(i);
  children.reserve(only.empty() ? all.size() : only.size());
  for (int i : only.empty() ? all : only) {
    value["name"] = "Player " + std::to_string(i);
    value["userAvatarName"] = kAvatars[i % 12];
    value["stars"] = (static_cast<int64_t>(i) * 7919) % 135;
    value["mainOpenedGamesCount"] = OpenedLevels(i);
    value["userKey"] = i + 1;
    children.push_back({std::to_string(i + 1), value.dump()});
  }
  return children;
}

// What a device holds at a database of that many players: the levels top (the 100 best, the
// later child first on ties, in key order as the database sends them) and its own child (the
// last player, who is in it only when among the best).
std::vector<engine::DataSnapshot::Child> DeviceHolds(int players) {
  std::vector<int> order(static_cast<size_t>(players));
  for (int i = 0; i < players; ++i) order[static_cast<size_t>(i)] = i;
  const size_t top = std::min<size_t>(order.size(), FireBaseIntegration::kTopPlayers);
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(top), order.end(), [](int a, int b) {
    return OpenedLevels(a) != OpenedLevels(b) ? OpenedLevels(a) > OpenedLevels(b) : a > b;
  });
  order.resize(top);
  if (std::find(order.begin(), order.end(), players - 1) == order.end()) order.push_back(players - 1);
  // Keys in the database's order; "10" after "9".
  std::sort(order.begin(), order.end());
  return Players(players, kLevels, order);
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

double ResidentMegabytes() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// A frame's wall time in milliseconds; a display shows a frame for at least 1/60 s.
double TimedFrame(menu_bench::Menu& menu) {
  const auto start = std::chrono::steady_clock::now();
  menu.Frame();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

// One opening and scrolling of the board, each figure by its counter's name.
std::map<std::string, double> RunBoard(int players) {
  std::map<std::string, double> figures;
  menu_bench::Menu menu(true);
  FireBaseIntegration::SetSnapshot(std::make_shared<const engine::DataSnapshot>(DeviceHolds(players)));
  engine::Scene& scene = menu.engine->GetScene();
  auto* button = scene.FindPath("BallGame/MainMenuPanel/Bottom/RatingButton")->GetComponent<engine::Button>();
  const double before = ResidentMegabytes();

  double open = 0;
  button->Click();
  const engine::GameObjectPtr table = ButtonActions::RatingContentTable();
  const auto* controller = scene.FindPath("BallGame")->GetComponent<ButtonActions>();
  while (ButtonCreator::ratingShown.category.empty() || scene.RunningRoutines(controller) > 0) {
    open += std::max(1000.0 / 60, TimedFrame(menu));
  }
  open += TimedFrame(menu);  // the frame after the build draws its rows
  figures["open_ms"] = open;
  figures["rows_mb"] = ResidentMegabytes() - before;
  figures["row_objects"] = static_cast<double>(table->ChildCount());
  figures["places"] = static_cast<double>(ButtonCreator::ratingShown.rows);

  std::vector<double> frames;
  for (int i = 0; i < 60; ++i) frames.push_back(TimedFrame(menu));
  figures["frame_ms"] = Percentile(frames, 0.5);

  // Strokes up the middle of the board, 10 pixels a frame, a new stroke every 60 frames.
  engine::InputState& input = menu.engine->Input();
  // A board too short to scroll only stretches at the start of a stroke, so most of its frames
  // need no drawing: the frames drawn are counted, and their p99 told apart.
  std::vector<double> scrolling, drawn;
  for (int stroke = 0; stroke < 8; ++stroke) {
    float y = 400;
    input.TouchDown(0, {540, y});
    menu.Frame();
    for (int i = 0; i < 60; ++i) {
      y += 10;
      input.TouchMove(0, {540, y});
      const long presented = menu.engine->PresentedFrames();
      scrolling.push_back(TimedFrame(menu));
      if (menu.engine->PresentedFrames() > presented) drawn.push_back(scrolling.back());
    }
    input.TouchUp(0, {540, y});
    menu.Frame();
  }
  figures["scroll_p99_ms"] = Percentile(scrolling, 0.99);
  figures["scroll_drawn"] = static_cast<double>(drawn.size()) / static_cast<double>(scrolling.size());
  if (!drawn.empty()) figures["scroll_drawn_p99_ms"] = Percentile(drawn, 0.99);
  FireBaseIntegration::SetSnapshot(nullptr);
  return figures;
}

void BM_LeaderboardScreen(benchmark::State& state) {
  const int players = static_cast<int>(state.range(0));
  engine::Log::SetEcho(false);
  for (auto _ : state) {
    // This machine, shared, now and then runs a stretch of frames half again as slow: each figure
    // told is the middle one of three runs.
    std::map<std::string, std::vector<double>> runs;
    for (int run = 0; run < 3; ++run)
      for (const auto& [name, value] : RunBoard(players)) runs[name].push_back(value);
    for (const auto& [name, values] : runs) state.counters[name] = Percentile(values, 0.5);
    for (const auto& entry : engine::Log::Entries())
      if (entry.level == engine::Log::Level::Error) state.SetLabel("error: " + entry.text.substr(0, 100));
  }
}
BENCHMARK(BM_LeaderboardScreen)
    ->ArgName("players")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
