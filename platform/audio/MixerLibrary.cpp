#include "platform/audio/MixerLibrary.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

#include "platform/core/Log.h"

namespace engine {
namespace {

MixerLibrary library{};

// Each function by its name in the library; false when one is missing.
bool Bind(void* handle) {
  bool all = true;
  const auto bind = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    if (!function) {
      Log::Error(std::string("SDL_mixer has no ") + name + ": the game plays without sound");
      all = false;
    }
  };
  bind(library.OpenAudio, "Mix_OpenAudio");
  bind(library.CloseAudio, "Mix_CloseAudio");
  bind(library.AllocateChannels, "Mix_AllocateChannels");
  bind(library.LoadWAV_RW, "Mix_LoadWAV_RW");
  bind(library.FreeChunk, "Mix_FreeChunk");
  bind(library.PlayChannelTimed, "Mix_PlayChannelTimed");
  bind(library.HaltChannel, "Mix_HaltChannel");
  bind(library.Pause, "Mix_Pause");
  bind(library.Resume, "Mix_Resume");
  bind(library.Volume, "Mix_Volume");
  bind(library.Playing, "Mix_Playing");
  return all;
}

}  // namespace

bool LoadMixer() {
  // Only the game thread opens the device.
  static int loaded = -1;
  if (loaded < 0) {
    // Kept loaded for the rest of the process.
    void* handle = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      Log::Error(std::string("SDL_mixer cannot be loaded (") + (why ? why : "no reason given") + "): the game plays without sound");
    }
    loaded = handle && Bind(handle) ? 1 : 0;
  }
  return loaded == 1;
}

const MixerLibrary& Mixer() { return library; }

}  // namespace engine
