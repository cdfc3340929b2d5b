#include "platform/app/LibraryMessages.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include <SDL.h>

#include "platform/core/Log.h"

namespace engine {
namespace {

void SdlMessage(void*, int category, SDL_LogPriority priority, const char* message) {
  const std::string line = std::string("SDL: ") + (message ? message : "");
  (void)category;
  if (priority >= SDL_LOG_PRIORITY_ERROR) Log::Warning(line);
  else Log::Info(line);
}

// ALSA's error handler type: file, line, function, error number, then a printf format.
using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetHandler = int (*)(AlsaHandler);

// What ALSA reports is the search for a device (a missing card is normal here): the log file keeps it.
void AlsaMessage(const char* file, int line, const char* function, int, const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format ? format : "", arguments);
  va_end(arguments);
  Log::Info(std::string("ALSA: ") + (function ? function : "?") + " (" + (file ? file : "?") + ":" +
            std::to_string(line) + "): " + text);
}

}  // namespace

void RouteLibraryMessagesToLog() {
  SDL_LogSetOutputFunction(&SdlMessage, nullptr);
  // SDL opens the same library itself when it looks for ALSA; one without ALSA has nothing to route.
  static void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!alsa) return;
  if (auto set = reinterpret_cast<AlsaSetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&AlsaMessage);
}

}  // namespace engine
