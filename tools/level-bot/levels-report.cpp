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

#include "tools/level-bot/AimingBot.h"
#include "tools/level-bot/LevelSetChecks.h"
#include "tools/level-bot/ReportPlot.h"

namespace {

struct Running {
  int level;
  int fd;
};

// Plays the levels in child processes, `jobs` at a time, the highest numbers (the longest
// games) first; the reports by level.
std::map<int, bot::LevelReport> PlayAll(const std::vector<play::ShippedLevel>& levels, const bot::Options& options,
                                        int jobs) {
  std::vector<int> queue;
  for (const auto& l : levels) queue.push_back(l.level);
  std::map<pid_t, Running> running;
  std::map<int, bot::LevelReport> reports;
  std::fflush(nullptr);
  auto finishOne = [&] {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    auto it = running.find(pid);
    if (it == running.end()) return;
    std::string line;
    char buffer[4096];
    for (ssize_t n; (n = read(it->second.fd, buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<size_t>(n));
    close(it->second.fd);
    bot::LevelReport report;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && bot::ParseReportLine(line, report))
      reports[it->second.level] = report;
    else
      std::fprintf(stderr, "levels-report: the bot failed on level %d\n", it->second.level);
    if (isatty(2)) std::fprintf(stderr, "\rlevels-report: %zu of %zu levels played", reports.size(), levels.size());
    running.erase(it);
  };
  while (!queue.empty() || !running.empty()) {
    if (queue.empty() || static_cast<int>(running.size()) >= jobs) {
      finishOne();
      continue;
    }
    const int level = queue.back();
    queue.pop_back();
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("cannot make a pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot fork");
    if (pid == 0) {
      close(fds[0]);
      int code = 0;
      try {
        const std::string line = bot::ReportLine(bot::PlayLevel(levels, level, options));
        code = write(fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 2;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "levels-report: level %d: %s\n", level, e.what());
        code = 2;
      }
      std::fflush(nullptr);
      _exit(code);
    }
    close(fds[1]);
    running[pid] = {level, fds[0]};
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
