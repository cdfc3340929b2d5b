#include "platform/audio/MixerLibrary.h"

#include "platform/core/LoadedLibrary.h"

namespace engine {
namespace {

MixerLibrary library{};

}  // namespace

bool LoadMixer() {
  // Only the game thread opens the device.
  static int loaded = -1;
  if (loaded < 0) {
    LoadedLibrary lib("libSDL2_mixer-2.0.so.0", "SDL_mixer", "the game plays without sound");
    bool all = lib.Loaded();
    all &= lib.Bind(library.OpenAudio, "Mix_OpenAudio");
    all &= lib.Bind(library.CloseAudio, "Mix_CloseAudio");
    all &= lib.Bind(library.AllocateChannels, "Mix_AllocateChannels");
    all &= lib.Bind(library.LoadWAV_RW, "Mix_LoadWAV_RW");
    all &= lib.Bind(library.FreeChunk, "Mix_FreeChunk");
    all &= lib.Bind(library.PlayChannelTimed, "Mix_PlayChannelTimed");
    all &= lib.Bind(library.HaltChannel, "Mix_HaltChannel");
    all &= lib.Bind(library.Pause, "Mix_Pause");
    all &= lib.Bind(library.Resume, "Mix_Resume");
    all &= lib.Bind(library.Volume, "Mix_Volume");
    all &= lib.Bind(library.Playing, "Mix_Playing");
    loaded = all ? 1 : 0;
  }
  return loaded == 1;
}

const MixerLibrary& Mixer() { return library; }

}  // namespace engine
