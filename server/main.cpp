// ballgame-server: the realtime database the game's leaderboard talks to.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "server/LocalServer.h"
#include "server/Options.h"
#include "server/ServerLog.h"

namespace {

// Every open stream holds a descriptor; the usual soft limit of 1024 would cap the players.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const dbserver::ParsedOptions parsed = dbserver::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fprintf(parsed.exitCode ? stderr : stdout, "%s\n", parsed.message.c_str());
    return parsed.exitCode;
  }
  // Signals are taken by sigwait below; every thread started from here on inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit();

  try {
    dbserver::LocalServer server(*parsed.options);
    std::printf("listening on %s\n", server.Address().c_str());
    std::fflush(stdout);
    dbserver::LogInfo("serving " + parsed.options->dataFile + " on " + server.Address());
    int signal = 0;
    sigwait(&stopSignals, &signal);
    dbserver::LogInfo(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    server.Shutdown();
    dbserver::LogInfo("stopped");
  } catch (const std::exception& e) {
    dbserver::LogError(e.what());
    return 1;
  }
  return 0;
}
