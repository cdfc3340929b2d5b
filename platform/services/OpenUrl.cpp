#include "platform/services/OpenUrl.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/core/Log.h"

extern char** environ;

namespace engine {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

// The scheme test also keeps the handler from reading the address as one of its options.
bool IsWebAddress(const std::string& address) {
  const std::string_view text(address);
  size_t schemeLength = 0;
  if (StartsWithNoCase(text, "http://")) schemeLength = 7;
  else if (StartsWithNoCase(text, "https://")) schemeLength = 8;
  if (schemeLength == 0 || text.size() == schemeLength) return false;
  // Control characters (a NUL above all) would cut or split the address on its way.
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

bool OpenUrl(const std::string& address) { return OpenUrl(address, "xdg-open"); }

bool OpenUrl(const std::string& address, const std::string& program) { return OpenUrl(address, program, nullptr); }

bool OpenUrl(const std::string& address, const std::string& program, std::shared_ptr<HandlerExit> exit) {
  if (!IsWebAddress(address)) {
    Log::Error("OpenUrl: refused an address that is not http(s): '" + address + "'");
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
  // The browser must not inherit the game's files and sockets.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  std::string programArg = program;
  std::string addressArg = address;
  char* argv[] = {programArg.data(), addressArg.data(), nullptr};
  pid_t child = 0;
  const int result = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    // No handler on this desktop is no fault of the game's: the caller tells the person.
    Log::Info("OpenUrl: cannot start '" + program + "': " + std::generic_category().message(result));
    return false;
  }

  // The handler may live as long as the browser it starts; waiting for it here would stall the game.
  try {
    std::thread([child, exit = std::move(exit)] {
      int status = 0;
      while (waitpid(child, &status, 0) == -1 && errno == EINTR) {
      }
      if (!exit) return;
      exit->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      exit->done = true;
    }).detach();
  } catch (const std::system_error& e) {
    Log::Error(std::string("OpenUrl: the handler was started but will not be reaped: ") + e.what());
  }
  return true;
}

}  // namespace engine
