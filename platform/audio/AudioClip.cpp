#include "platform/audio/AudioClip.h"

#include <vector>

#include <SDL.h>
#include "platform/audio/MixerLibrary.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/scene/ResourceCache.h"

namespace engine {
namespace {
bool deviceOpen = false;
bool subsystemUp = false;
int openings = 0;

ResourceCache<AudioClip>& Clips() {
  static ResourceCache<AudioClip> clips;
  return clips;
}

// A WAV file's length from its header and data size; no device is needed for that.
float WavLength(const std::filesystem::path& file) {
  SDL_AudioSpec format;
  Uint8* data = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV(file.string().c_str(), &format, &data, &bytes)) return 0;
  SDL_FreeWAV(data);
  int frameBytes = SDL_AUDIO_BITSIZE(format.format) / 8 * format.channels;
  return frameBytes > 0 && format.freq > 0 ? static_cast<float>(bytes) / frameBytes / format.freq : 0;
}
}  // namespace

AudioClip::AudioClip(std::string path, std::filesystem::path file)
    : name_(file.stem().string()), path_(std::move(path)), file_(std::move(file)) {}

float AudioClip::length() const {
  if (!length_) length_ = file_.extension() == ".wav" ? WavLength(file_) : 0;
  return *length_;
}

AudioClip::~AudioClip() { FreeChunk(); }

AudioClipPtr AudioClip::Load(std::string_view path) { return Clips().Load(path, {".wav", ".ogg"}, "Audio clip"); }

Mix_Chunk* AudioClip::Chunk() const {
  if (chunk_ || failed_ || !deviceOpen) return chunk_;
  chunk_ = Mixer().LoadWAV_RW(SDL_RWFromFile(file_.string().c_str(), "rb"), 1);
  if (!chunk_) {
    failed_ = true;
    Log::Error("Audio clip " + path_ + " cannot be decoded: " + SDL_GetError());
  }
  return chunk_;
}

void AudioClip::FreeChunk() const {
  if (chunk_) Mixer().FreeChunk(chunk_);
  chunk_ = nullptr;
}

bool AudioDevice::Open() {
  if (deviceOpen) return true;
  if (!LoadMixer()) return false;
  if (!subsystemUp && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Info(std::string("No audio: ") + SDL_GetError());
    return false;
  }
  subsystemUp = true;
  // Without a device the subsystem stays up until Close: taking it down waits for SDL's
  // device-watching thread to wake (up to 0.1 s with ALSA), which would hold up the start.
  if (Mixer().OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Log::Info(std::string("No audio device: ") + SDL_GetError());
    return false;
  }
  Mixer().AllocateChannels(kChannels);
  deviceOpen = true;
  ++openings;
  return true;
}

void AudioDevice::Close() {
  if (deviceOpen) {
    Mixer().HaltChannel(-1);
    AudioSource::ForgetChannels();
    Clips().ForEach([](const AudioClip& clip) { clip.FreeChunk(); });
    deviceOpen = false;
    Mixer().CloseAudio();
  }
  if (subsystemUp) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  subsystemUp = false;
}

bool AudioDevice::IsOpen() { return deviceOpen; }

int AudioDevice::Openings() { return openings; }

}  // namespace engine
