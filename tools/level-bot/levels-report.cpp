// Plays every shipped main level with the aiming bot, as many at once as the machine has cores
// (unless told), each with the balls a player has on reaching it, and writes to OUT (build/
// unless told): levels-report.md, the table and the checks of the level set, and
// levels-report.png, turns to win and total health per level.
//
//   levels-report [--out DIR] [--jobs N] [--angles N]
//
// Exits 1 when a level is lost or a check of the set fails, 2 on a failure.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tools/ForkedWork.h"
#include "tools/level-bot/AimingBot.h"
#include "tools/level-bot/LevelSetChecks.h"
#include "tools/level-bot/ReportPlot.h"

namespace {

// Plays the levels in forked copies, `jobs` at a time, the highest numbers (the longest games)
// first; the reports by level.
std::map<int, bot::LevelReport> PlayAll(const std::vector<play::ShippedLevel>& levels, const bot::Options& options,
                                        int jobs) {
  std::vector<int> queue;
  for (const auto& l : levels) queue.push_back(l.level);
  std::map<pid_t, std::pair<int, forked::Child>> running;
  std::map<int, bot::LevelReport> reports;
  // Reaped before its pipe is read: a report line is far smaller than a pipe's buffer, so no
  // child waits for its reader.
  auto finishOne = [&] {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    auto it = running.find(pid);
    if (it == running.end()) return;
    const auto [level, child] = it->second;
    running.erase(it);
    bot::LevelReport report;
    try {
      if (!bot::ParseReportLine(forked::Finish(child, true, status), report)) throw std::runtime_error("no report");
      reports[level] = report;
    } catch (const std::exception&) {
      std::fprintf(stderr, "levels-report: the bot failed on level %d\n", level);
    }
    if (isatty(2)) std::fprintf(stderr, "\rlevels-report: %zu of %zu levels played", reports.size(), levels.size());
  };
  while (!queue.empty() || !running.empty()) {
    if (queue.empty() || static_cast<int>(running.size()) >= jobs) {
      finishOne();
      continue;
    }
    const int level = queue.back();
    queue.pop_back();
    const forked::Child child =
        forked::Start([&, level] {
          try {
            return bot::ReportLine(bot::PlayLevel(levels, level, options));
          } catch (const std::exception& e) {
            throw std::runtime_error("levels-report: level " + std::to_string(level) + ": " + e.what());
          }
        });
    running[child.pid] = {level, child};
  }
  if (isatty(2)) std::fprintf(stderr, "\n");
  return reports;
}

int Usage() {
  std::fprintf(stderr, "usage: levels-report [--out DIR] [--jobs N] [--angles N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out = "build";
  bot::Options options;
  options.jobs = 1;  // the levels are played side by side, each volley's copies one at a time
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--out")
      out = argv[++i];
    else if (a == "--jobs")
      jobs = std::atoi(argv[++i]);
    else if (a == "--angles")
      options.angles = std::atoi(argv[++i]);
    else
      return Usage();
  }
  if (jobs < 1 || options.angles < 1) return Usage();
  try {
    const auto levels = play::ShippedLevels();
    if (levels.empty()) throw std::runtime_error("no shipped levels");
    const std::map<int, bot::LevelReport> reports = PlayAll(levels, options, jobs);
    std::vector<bot::LevelReport> played;
    for (const auto& [level, report] : reports) played.push_back(report);
    const bot::SetChecks checks = bot::CheckLevelSet(levels, played);
    std::filesystem::create_directories(out);
    const auto table = out / "levels-report.md", plot = out / "levels-report.png";
    std::ofstream(table) << bot::MarkdownReport(played, checks, options.angles);
    bot::WritePlot(played, plot.string());
    std::printf("%s\n%s\n%s", table.c_str(), plot.c_str(), bot::ChecksSummary(checks).c_str());
    return checks.AllPass() && played.size() == levels.size() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "levels-report: %s\n", e.what());
    return 2;
  }
}
