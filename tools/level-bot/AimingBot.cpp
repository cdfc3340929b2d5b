#include "tools/level-bot/AimingBot.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "board/GameBlock.h"
#include "board/LevelText.h"
#include "gameplay/Ball.h"
#include "tools/ForkedWork.h"

namespace bot {
namespace {

// The row at which a block touches the bottom edge (content/Scenes/README.md).
constexpr int kBottomRow = 15;
// A volley still in play after this long is taken for a hang.
constexpr int kMaxVolleyFrames = 60 * 60 * 5;
// Frames after a volley's end in which a board moved onto the bottom edge ends the game.
constexpr int kSettleFrames = 3;

// What a volley leaves on the board.
struct Outcome {
  long health = 0;
  int blocks = 0;
  float lowest = std::numeric_limits<float>::infinity();  // the lowest block's height; none: +inf
  bool valid = false;
  bool Cleared() const { return valid && blocks == 0; }
};

bool Better(const Outcome& a, const Outcome& b) {
  if (a.valid != b.valid) return a.valid;
  if (a.health != b.health) return a.health < b.health;
  return a.lowest > b.lowest;
}

Outcome Measure(const Game& game) {
  Outcome o;
  o.valid = true;
  if (!game.Blocks()) return o;
  for (const auto& b : game.Blocks()->Values()) {
    if (!engine::Exists(b)) continue;
    if (const auto* block = b->GetComponent<GameBlock>()) o.health += std::max(0, block->Health());
    ++o.blocks;
    o.lowest = std::min(o.lowest, b->localPosition.y);
  }
  return o;
}

// Every ball of the volley has left the launcher and landed: nothing more can happen to the
// board before the turn ends.
bool VolleyDone(const TouchScript& controller) {
  if (!controller.Playing() || !controller.VolleyInPlay()) return true;
  if (controller.Launching()) return false;
  for (const auto& ball : TouchScript::balls) {
    const Ball* b = engine::Exists(ball) ? ball->GetComponent<Ball>() : nullptr;
    if (b && !b->readyToDel) return false;
  }
  return true;
}

// Fires at `angle` and plays frames until the volley is done (`untilLanded`) or the turn has
// ended; the frames played.
int Fire(play::PlayField& field, float angle, bool untilLanded) {
  field.Aim(angle);
  int frames = 2;
  for (; frames < kMaxVolleyFrames; ++frames) {
    field.Frame();
    if (untilLanded ? VolleyDone(*field.controller) : !field.controller->VolleyInPlay()) break;
  }
  return frames;
}

// Plays each angle out in a child process of its own, `jobs` at a time, in order; stops after
// a batch in which one cleared the board (nothing can beat that). The outcomes, by angle.
std::vector<Outcome> PlayOut(play::PlayField& field, const Game& game, const std::vector<float>& angles, int jobs) {
  std::vector<Outcome> outcomes(angles.size());
  for (size_t first = 0; first < angles.size(); first += static_cast<size_t>(jobs)) {
    std::vector<std::pair<size_t, forked::Child>> children;
    for (size_t i = first; i < std::min(angles.size(), first + static_cast<size_t>(jobs)); ++i)
      children.emplace_back(i, forked::Start([&, i] {
                              Fire(field, angles[i], true);
                              const Outcome o = Measure(game);
                              return std::string(reinterpret_cast<const char*>(&o), sizeof o);
                            }));
    bool cleared = false;
    for (const auto& [angle, child] : children) {
      const std::string sent = forked::Finish(child);
      if (sent.size() != sizeof(Outcome)) throw std::runtime_error("a copy of the board sent no outcome");
      std::memcpy(&outcomes[angle], sent.data(), sizeof(Outcome));
      cleared |= outcomes[angle].Cleared();
    }
    if (cleared) break;
  }
  return outcomes;
}

int ThreadCount() {
  std::error_code error;
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++n;
  return n;
}

}  // namespace

int BallsOnReaching(const std::vector<play::ShippedLevel>& levels, int level, int firstRunBalls) {
  int balls = firstRunBalls;
  for (const auto& l : levels) {
    if (l.level >= level) continue;
    for (auto row : LevelText::Split(l.text, '\n'))
      for (auto cell : LevelText::Split(row, ';')) balls += LevelText::IsFilled(cell) && cell.front() == 'b';
  }
  return balls;
}

int TurnsAllowed(const std::string& levelText) {
  int lowest = -1, r = 0;
  for (auto row : LevelText::Split(levelText, '\n')) {
    for (auto cell : LevelText::Split(row, ';'))
      if (LevelText::IsFilled(cell) && std::string_view("stTh").find(cell.front()) != std::string_view::npos) lowest = r;
    ++r;
  }
  return lowest < 0 ? 0 : kBottomRow - lowest;
}

LevelReport PlayLevel(const std::vector<play::ShippedLevel>& levels, int number, const Options& options) {
  const play::ShippedLevel* level = play::LevelNumber(levels, number);
  if (!level) throw std::runtime_error("no shipped level " + std::to_string(number));
  // A store in memory: a copy of the process may save a game it ends, and it must not write to a
  // file its parent has open.
  play::PlayField field(7, "offline", ":memory:");
  // Forked copies hold no lock another thread could have held: wait for the start-up's
  // threads (the database address check) to end.
  for (int i = 0; i < 200 && ThreadCount() > 1; ++i) {
    field.Frame();
    usleep(5000);
  }
  if (ThreadCount() > 1) throw std::runtime_error("the game keeps threads of its own running; cannot copy it safely");

  LevelReport report;
  report.level = number;
  report.balls = options.balls > 0 ? options.balls : BallsOnReaching(levels, number, Settings::GetProgress().balls);
  report.turnsAllowed = TurnsAllowed(level->text);
  Settings::GetProgress().balls = report.balls;
  std::shared_ptr<Game> game = field.StartLevel(*level);
  if (!field.controller->Playing() || field.controller->CurrentGame() != game)
    throw std::runtime_error("level " + std::to_string(number) + " did not start");
  const Outcome start = Measure(*game);
  report.startHealth = start.health;
  report.blocks = start.blocks;

  long frames = 0;
  while (field.controller->Playing() && report.turns < options.maxTurns) {
    const play::PlayField::AimRange range = field.Aimable();
    std::vector<float> angles(static_cast<size_t>(options.angles));
    for (size_t i = 0; i < angles.size(); ++i)
      angles[i] = range.low + (range.high - range.low) * (static_cast<float>(i) + 0.5f) / static_cast<float>(angles.size());
    const std::vector<Outcome> outcomes = PlayOut(field, *game, angles, std::max(1, options.jobs));
    size_t best = 0;
    for (size_t i = 1; i < outcomes.size(); ++i)
      if (Better(outcomes[i], outcomes[best])) best = i;
    if (!outcomes[best].valid) throw std::runtime_error("no copy of the board played its volley out");
    frames += Fire(field, angles[best], false);
    // Measured before a board moved onto the bottom edge ends the game and clears it.
    const long health = Measure(*game).health;
    report.healthAfter.push_back(health);
    report.mispredicted += health != outcomes[best].health;
    for (int i = 0; i < kSettleFrames && field.controller->Playing(); ++i, ++frames) field.Frame();
    ++report.turns;
  }
  report.won = !field.controller->Playing() && game->Finished();
  report.score = TouchScript::record;
  report.stars = game->Stars();
  report.seconds = static_cast<double>(frames) * play::PlayField::kFrame;
  return report;
}

std::string ReportHeader() {
  return "level\tballs\tblocks\thealth\tallowed\twon\tturns\tscore\tstars\tseconds\tmispredicted\thealth_after";
}

std::string ReportLine(const LevelReport& r) {
  std::string after;
  for (long h : r.healthAfter) after += (after.empty() ? "" : ",") + std::to_string(h);
  char line[256];
  std::snprintf(line, sizeof line, "%d\t%d\t%d\t%ld\t%d\t%s\t%d\t%d\t%d\t%.1f\t%d\t", r.level, r.balls, r.blocks,
                r.startHealth, r.turnsAllowed, r.won ? "won" : "lost", r.turns, r.score, r.stars, r.seconds,
                r.mispredicted);
  return line + (after.empty() ? "-" : after);
}

bool ParseReportLine(const std::string& line, LevelReport& r) {
  char won[8] = {};
  int used = 0;
  if (std::sscanf(line.c_str(), "%d\t%d\t%d\t%ld\t%d\t%7[a-z]\t%d\t%d\t%d\t%lf\t%d\t%n", &r.level, &r.balls,
                  &r.blocks, &r.startHealth, &r.turnsAllowed, won, &r.turns, &r.score, &r.stars, &r.seconds,
                  &r.mispredicted, &used) != 11 ||
      used == 0)
    return false;
  const std::string result = won;
  if (result != "won" && result != "lost") return false;
  r.won = result == "won";
  r.healthAfter.clear();
  const std::string after = line.substr(static_cast<size_t>(used));
  if (after == "-") return r.turns == 0;
  size_t at = 0;
  while (at <= after.size()) {
    const size_t comma = std::min(after.find(',', at), after.size());
    char* end = nullptr;
    const std::string piece = after.substr(at, comma - at);
    const long h = std::strtol(piece.c_str(), &end, 10);
    if (piece.empty() || *end != '\0') return false;
    r.healthAfter.push_back(h);
    at = comma + 1;
  }
  return static_cast<int>(r.healthAfter.size()) == r.turns;
}

}  // namespace bot
