// Plays shipped main levels with the aiming bot and prints one tab-separated line per level.
//
//   level-bot LEVEL... [--angles N] [--jobs N] [--balls N] [--text FILE] [--header]
//
// --jobs is how many copies of the board play a volley out at once (the machine's cores unless
// told); --balls replaces the count a player has on reaching each level; --text plays the level
// text in FILE as the one level given (a draft of a level, before it ships). Exits 1 when a
// level is lost, 2 on a failure.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/level-bot/AimingBot.h"

namespace {
int Usage() {
  std::fprintf(stderr, "usage: level-bot LEVEL... [--angles N] [--jobs N] [--balls N] [--text FILE] [--header]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  bot::Options options;
  options.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int> levels;
  bool header = false;
  const char* draft = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> int { return i + 1 < argc ? std::atoi(argv[++i]) : -1; };
    if (a == "--angles")
      options.angles = value();
    else if (a == "--jobs")
      options.jobs = value();
    else if (a == "--balls")
      options.balls = value();
    else if (a == "--text" && i + 1 < argc)
      draft = argv[++i];
    else if (a == "--header")
      header = true;
    else if (!a.empty() && a[0] != '-' && std::atoi(a.c_str()) > 0)
      levels.push_back(std::atoi(a.c_str()));
    else
      return Usage();
  }
  if (levels.empty() || options.angles < 1 || options.jobs < 1 || options.balls < 0 || (draft && levels.size() != 1))
    return Usage();
  try {
    auto shipped = play::ShippedLevels();
    if (draft) {
      std::ifstream in(draft, std::ios::binary);
      if (!in) throw std::runtime_error(std::string("cannot read ") + draft);
      const std::string text{std::istreambuf_iterator<char>(in), {}};
      auto level = std::find_if(shipped.begin(), shipped.end(), [&](const auto& l) { return l.level == levels[0]; });
      if (level != shipped.end())
        *level = {levels[0], text, play::FilledCells(text)};
      else
        shipped.push_back({levels[0], text, play::FilledCells(text)});
    }
    if (header) std::printf("%s\n", bot::ReportHeader().c_str());
    bool allWon = true;
    for (int level : levels) {
      const bot::LevelReport report = bot::PlayLevel(shipped, level, options);
      std::printf("%s\n", bot::ReportLine(report).c_str());
      std::fflush(stdout);
      allWon &= report.won;
    }
    return allWon ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "level-bot: %s\n", e.what());
    return 2;
  }
}
