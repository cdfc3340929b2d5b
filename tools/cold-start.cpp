// Cold start of the game against a bare SDL window, in the same run:
//
//   cold-start [RUNS] [GAME] [BARE]
//
// starts GAME (default: ballgame next to this program) and BARE (bare-window) RUNS times each
// (default 15), one after the other, with BALLGAME_EXIT_AFTER_FIRST_FRAME=1, and reports the
// median, lowest and highest time from the start of the process to its first presented frame,
// the median of the game's extra time over the window's, and the median of each phase of the
// game's start-up as it reports them. Each program is started once
// more beforehand and that run is not counted: the files it reads are then in the system's
// cache, and the game finds the record it saved, as it does for a returning player. The game's
// store lives in a temporary folder (XDG_DATA_HOME), never the player's own. Everything else
// in the environment is passed on (SDL_VIDEODRIVER=dummy where there is no display). What the
// programs write to stderr is dropped; a program that fails is named with its exit status.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/StartupClock.h"

extern char** environ;

namespace {

struct Figures {
  std::vector<double> ms;
  double Median() const {
    std::vector<double> s = ms;
    std::sort(s.begin(), s.end());
    const size_t n = s.size();
    return n == 0 ? 0 : n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  }
};

// The phases of start-up in the order first reported, with the milliseconds of each run.
struct Phases {
  std::vector<std::string> order;
  std::map<std::string, Figures> ms;
  void Read(const std::string& report) {
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
      double ms = 0;
      int name = 0;
      if (std::sscanf(line.c_str(), "phase %lf ms %n", &ms, &name) != 1 || name == 0) continue;
      const std::string phase = line.substr(static_cast<size_t>(name));
      if (!this->ms.count(phase)) order.push_back(phase);
      this->ms[phase].ms.push_back(ms);
    }
  }
};

// One start of `program`: the milliseconds it reports, or a negative number when it failed; its
// phases go to `phases` when given.
double Start(const std::string& program, const std::string& dataHome, Phases* phases = nullptr) {
  int out[2];
  if (pipe(out) != 0) return -1;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "BALLGAME_EXIT_AFTER_FIRST_FRAME=", 32) != 0 && std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0 &&
        std::strncmp(*e, engine::StartupClock::kLaunchedAtVariable, std::strlen(engine::StartupClock::kLaunchedAtVariable)) != 0)
      env.push_back(*e);
  env.push_back("BALLGAME_EXIT_AFTER_FIRST_FRAME=1");
  env.push_back("XDG_DATA_HOME=" + dataHome);
  env.push_back(std::string(engine::StartupClock::kLaunchedAtVariable) + "=");
  std::string& launched = env.back();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // Its log and the sound library's complaints about a machine without a sound card.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  launched += std::to_string(engine::StartupClock::MonotonicNanoseconds());
  envp[env.size() - 1] = launched.data();
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (failed != 0) {
    std::fprintf(stderr, "cold-start: cannot start %s: %s\n", program.c_str(), std::strerror(failed));
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double ms = -1;
  const size_t at = text.find("first frame ");
  if (at == std::string::npos || std::sscanf(text.c_str() + at, "first frame %lf ms", &ms) != 1 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cold-start: %s did not report its first frame (exit status %d)\n", program.c_str(), status);
    return -1;
  }
  if (phases) phases->Read(text);
  return ms;
}

void Report(const char* name, const Figures& f) {
  std::printf("%-12s median %7.1f ms   lowest %7.1f   highest %7.1f   (%zu runs)\n", name, f.Median(),
              *std::min_element(f.ms.begin(), f.ms.end()), *std::max_element(f.ms.begin(), f.ms.end()), f.ms.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::filesystem::path here = std::filesystem::path(argv[0]).parent_path();
  const std::string game = argc > 2 ? argv[2] : (here / "ballgame").string();
  const std::string bare = argc > 3 ? argv[3] : (here / "bare-window").string();

  std::string folder = (std::filesystem::temp_directory_path() / "ballgame-cold-start-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("cold-start: no temporary folder");
    return 1;
  }
  int status = 0;
  Figures gameMs, bareMs, extraMs;
  Phases phases;
  if (Start(game, folder) < 0 || Start(bare, folder) < 0) status = 1;
  for (int i = 0; i < runs && status == 0; ++i) {
    const double g = Start(game, folder, &phases), b = Start(bare, folder);
    if (g < 0 || b < 0) status = 1;
    gameMs.ms.push_back(g);
    bareMs.ms.push_back(b);
    extraMs.ms.push_back(g - b);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (status != 0) return status;
  Report("game", gameMs);
  Report("bare window", bareMs);
  Report("difference", extraMs);
  std::printf("ratio        %.2f (medians)\n", gameMs.Median() / bareMs.Median());
  if (!phases.order.empty()) std::printf("the game's start-up, median of each phase:\n");
  for (const auto& phase : phases.order) std::printf("  %8.2f ms  %s\n", phases.ms[phase].Median(), phase.c_str());
  return 0;
}
