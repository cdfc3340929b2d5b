// What the game costs while nothing happens, beside what a bare SDL program costs, in one run:
//
//   idle-cpu [SECONDS] [ROUNDS]
//
// In each of ROUNDS rounds (default 3), one after the other: the game at its first screen, the
// game in level 1 at rest before its first volley (reached by two clicks through xdotool; its
// hand shows how to aim, and moves), the game in level 1 at rest between volleys (one volley
// fired by a drag from the ball, and ended), and tools/bare-idle waiting for events and
// presenting 60 times a second. Each runs 3 s to settle,
// then SECONDS (default 30) are measured: the processor time of all its threads (from
// /proc/PID/stat) as a share of one core, and for the game the frames it presented a second
// (BALLGAME_FRAME_REPORT=1). Medians of the rounds are printed, with each figure's ratio to the
// bare loop. The programs draw on the display of DISPLAY (run it under Xvfb for a display of
// its own); the game keeps its store in a temporary folder, and talks to no database unless
// BALLGAME_DATABASE_URL names one. The X server's own time is not counted.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr double kSettleSeconds = 3;

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// User and system time of a process, all its threads, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Child {
  pid_t pid = -1;
  int out = -1;  // its stdout, read without waiting
  std::string text;
  void Read() {
    char buffer[4096];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  }
  // The last "frames presented N" line so far; -1 without one.
  long Presented() {
    Read();
    const size_t at = text.rfind("frames presented ");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + 17);
  }
};

Child Start(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Child c;
  const int failed = posix_spawn(&c.pid, copy[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (failed) {
    close(pipeFds[0]);
    c.pid = -1;
    return c;
  }
  c.out = pipeFds[0];
  fcntl(c.out, F_SETFL, O_NONBLOCK);
  return c;
}

void Stop(Child& c) {
  if (c.pid <= 0) return;
  kill(c.pid, SIGTERM);
  int status = 0;
  waitpid(c.pid, &status, 0);
  close(c.out);
  c.pid = -1;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Runs xdotool with `actions` in the game's window, its points those of the 1080x1920 reference
// screen halved (the window is 540x960).
bool InWindow(const std::string& actions) {
  const std::string command =
      "timeout 10 xdotool search --sync --onlyvisible --name '^Ball Game$' " + actions + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

bool Click(int x, int y) {
  return InWindow("mousemove --window %1 " + std::to_string(x / 2) + " " + std::to_string(y / 2) + " click 1");
}

// A drag from level 1's ball up and a little to the right, released: a volley.
bool Volley() {
  return InWindow("mousemove --window %1 135 870 mousedown 1 sleep 0.2 mousemove_relative -- 20 -150 sleep 0.3 "
                  "mousemove_relative -- 5 -100 sleep 0.3 mouseup 1");
}
// Long enough for level 1's first volley to come back and its board to move down.
constexpr double kVolleySeconds = 12;

struct Figures {
  std::vector<double> cpu, fps;
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (!(seconds > 0) || rounds < 1) {
    std::fprintf(stderr, "usage: idle-cpu [SECONDS] [ROUNDS]\n");
    return 2;
  }
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "idle-cpu: no DISPLAY; run it under Xvfb (Xvfb :20 & DISPLAY=:20 idle-cpu)\n");
    return 2;
  }
  const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
  const std::string game = (here / "ballgame").string(), bare = (here / "bare-idle").string();
  char folder[] = "/tmp/idle-cpu-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::vector<std::string> gameEnv = {"BALLGAME_FRAME_REPORT=1"};
  if (!std::getenv("BALLGAME_DATABASE_URL")) gameEnv.push_back("BALLGAME_DATABASE_URL=offline");
  int runs = 0;
  const bool clicks = std::system("command -v xdotool >/dev/null 2>&1") == 0;

  struct Subject {
    const char* name;
    std::vector<std::string> args;
    bool isGame;
    bool toLevel;
    bool volley = false;
  };
  std::vector<Subject> subjects = {{"game, first screen", {game}, true, false},
                                   {"game, level 1 before a volley", {game}, true, true},
                                   {"game, level 1 between volleys", {game}, true, true, true},
                                   {"bare SDL, waiting for events", {bare, "wait"}, false, false},
                                   {"bare SDL, clear+present 60 Hz", {bare, "present"}, false, false}};
  if (!clicks) {
    std::fprintf(stderr, "idle-cpu: no xdotool: the level is left out\n");
    subjects.erase(subjects.begin() + 1, subjects.begin() + 3);
  }
  std::map<std::string, Figures> figures;
  for (int round = 0; round < rounds; ++round) {
    for (const Subject& s : subjects) {
      // Every game run is a first run, in a store of its own.
      std::vector<std::string> env = gameEnv;
      env.push_back("XDG_DATA_HOME=" + std::string(folder) + "/" + std::to_string(++runs));
      Child c = Start(s.args, s.isGame ? env : std::vector<std::string>{});
      if (c.pid <= 0) {
        std::fprintf(stderr, "idle-cpu: %s cannot be started\n", s.args[0].c_str());
        return 1;
      }
      Sleep(kSettleSeconds);
      if (s.toLevel) {
        // A first run opens on today's gift: closed, then the level grid's first button.
        Click(952, 200);
        Sleep(0.5);
        Click(149, 446);
        Sleep(kSettleSeconds);
      }
      if (s.volley) {
        Volley();
        Sleep(kVolleySeconds);
      }
      if (int status = 0; waitpid(c.pid, &status, WNOHANG) == c.pid) {
        std::fprintf(stderr, "idle-cpu: %s ended while it settled (exit status %d)\n", s.args[0].c_str(),
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return 1;
      }
      const double cpu0 = CpuSeconds(c.pid);
      const long frames0 = c.Presented();
      const auto t0 = std::chrono::steady_clock::now();
      Sleep(seconds);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const double cpu1 = CpuSeconds(c.pid);
      const long frames1 = c.Presented();
      Stop(c);
      figures[s.name].cpu.push_back(100 * (cpu1 - cpu0) / wall);
      if (s.isGame && frames0 >= 0 && frames1 >= 0) figures[s.name].fps.push_back((frames1 - frames0) / wall);
      std::fprintf(stderr, "round %d: %s %.2f %% of a core\n", round + 1, s.name, 100 * (cpu1 - cpu0) / wall);
    }
  }
  std::filesystem::remove_all(folder);

  const double floor = Median(figures["bare SDL, clear+present 60 Hz"].cpu);
  std::printf("idle for %.0f s, median of %d interleaved rounds (processor time of one core; the X server not counted)\n",
              seconds, rounds);
  for (const Subject& s : subjects) {
    const Figures& f = figures[s.name];
    std::printf("  %-32s %6.2f %%", s.name, Median(f.cpu));
    if (floor > 0) std::printf("   %5.2fx the bare clear+present loop", Median(f.cpu) / floor);
    if (!f.fps.empty()) std::printf("   %.2f frames presented a second", Median(f.fps));
    std::printf("\n");
  }
  return 0;
}
