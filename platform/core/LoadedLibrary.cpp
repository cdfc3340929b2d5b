#include "platform/core/LoadedLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "platform/core/Log.h"

namespace engine {

LoadedLibrary::LoadedLibrary(const char* file, std::string what, std::string without)
    : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)), what_(std::move(what)), without_(std::move(without)) {
  if (handle_) return;
  const char* why = dlerror();
  Log::Error(what_ + " cannot be loaded (" + (why ? why : "no reason given") + "): " + without_);
}

void* LoadedLibrary::Find(const char* name) {
  void* function = handle_ ? dlsym(handle_, name) : nullptr;
  if (handle_ && !function) Log::Error(what_ + " has no " + name + ": " + without_);
  return function;
}

}  // namespace engine
