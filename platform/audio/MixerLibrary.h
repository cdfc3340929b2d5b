#pragma once
// SDL_mixer, loaded when the audio device is first opened rather than with the program: it
// brings the decoders of a dozen sound formats (a MIDI synthesiser among them), which would all
// be mapped and linked before the first frame, though nothing is heard in it.
#include <SDL_mixer.h>

namespace engine {

struct MixerLibrary {
  decltype(&::Mix_OpenAudio) OpenAudio;
  decltype(&::Mix_CloseAudio) CloseAudio;
  decltype(&::Mix_AllocateChannels) AllocateChannels;
  decltype(&::Mix_LoadWAV_RW) LoadWAV_RW;
  decltype(&::Mix_FreeChunk) FreeChunk;
  decltype(&::Mix_PlayChannelTimed) PlayChannelTimed;
  decltype(&::Mix_HaltChannel) HaltChannel;
  decltype(&::Mix_Pause) Pause;
  decltype(&::Mix_Resume) Resume;
  decltype(&::Mix_Volume) Volume;
  decltype(&::Mix_Playing) Playing;
};

// Loads SDL_mixer once per process; false (told once in the log) when it cannot be.
bool LoadMixer();
// Its functions, once LoadMixer has returned true.
const MixerLibrary& Mixer();

}  // namespace engine
