#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/audio/MixerLibrary.h"

#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"

namespace engine {
REGISTER_COMPONENT(AudioSource);

namespace {
// Which source a mixer channel is playing for: a channel that finished may be handed to
// another source, and the first one must then see that its sound is over.
std::array<const AudioSource*, AudioDevice::kChannels>& Owners() {
  static std::array<const AudioSource*, AudioDevice::kChannels> owners{};
  return owners;
}

bool Owns(int channel, const AudioSource* source) {
  return channel >= 0 && channel < AudioDevice::kChannels && Owners()[channel] == source;
}
}  // namespace

void AudioSource::ForgetChannels() { Owners().fill(nullptr); }

void AudioSource::Release() {
  if (Owns(state_.channel, this)) {
    if (AudioDevice::IsOpen()) Mixer().HaltChannel(state_.channel);
    Owners()[state_.channel] = nullptr;
  }
  state_.channel = -1;
}

void AudioSource::Play() {
  Release();
  state_.playing = false;
  state_.paused = false;
  state_.position = 0;
  if (!clip) return;
  state_.playing = true;
  Sound();
}

void AudioSource::Sound() {
  state_.opening = AudioDevice::Openings();
  if (Mix_Chunk* chunk = AudioDevice::IsOpen() ? clip->Chunk() : nullptr) {
    int channel = Mixer().PlayChannelTimed(-1, chunk, loop ? -1 : 0, -1);
    if (channel >= 0 && channel < AudioDevice::kChannels) {
      state_.channel = channel;
      Owners()[channel] = this;
      state_.appliedVolume = -1;
      ApplyVolume();
    }
  }
}

void AudioSource::Pause() {
  if (!state_.playing || state_.paused) return;
  state_.paused = true;
  if (Owns(state_.channel, this) && AudioDevice::IsOpen()) Mixer().Pause(state_.channel);
}

void AudioSource::UnPause() {
  if (!state_.playing || !state_.paused) return;
  state_.paused = false;
  if (Owns(state_.channel, this) && AudioDevice::IsOpen()) Mixer().Resume(state_.channel);
}

void AudioSource::Stop() {
  Release();
  state_.playing = false;
  state_.paused = false;
  state_.position = 0;
}

void AudioSource::ApplyVolume() {
  if (!Owns(state_.channel, this) || !AudioDevice::IsOpen()) return;
  int v = mute ? 0 : static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
  if (v != state_.appliedVolume) Mixer().Volume(state_.channel, v);
  state_.appliedVolume = v;
}

void AudioSource::Awake() {
  if (playOnAwake) Play();
}

void AudioSource::Update() {
  if (!isPlaying()) return;
  // Sound runs on real time: a paused game's menus still click.
  state_.position += Time::unscaledDeltaTime();
  if (state_.channel >= 0 && !AudioDevice::IsOpen()) state_.channel = -1;  // the device went: go on silently
  // A device opened since it started: it sounds from here, from the clip's start.
  if (state_.channel < 0 && AudioDevice::IsOpen() && state_.opening != AudioDevice::Openings() && clip) Sound();
  if (state_.channel >= 0) {
    if (!Owns(state_.channel, this) || !Mixer().Playing(state_.channel)) {
      if (Owns(state_.channel, this)) Owners()[state_.channel] = nullptr;
      state_.channel = -1;
      state_.playing = false;
      state_.position = 0;
      return;
    }
    ApplyVolume();
  } else if (clip && clip->length() > 0 && state_.position >= clip->length() && !loop) {
    state_.playing = false;
    state_.position = 0;
    return;
  }
  if (loop && clip && clip->length() > 0) state_.position = std::fmod(state_.position, clip->length());
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

void AudioSource::ReadFields(FieldReader& f) {
  if (const auto* v = f.Raw("clip")) {
    if (v->is_null()) clip = nullptr;
    else if (!v->is_string()) f.Fail("clip", "must be a resource path");
    else clip = v->get<std::string>().empty() ? nullptr : AudioClip::Load(v->get<std::string>());
  }
  f.Read("volume", volume, 0, 1);
  f.Read("loop", loop);
  f.Read("playOnAwake", playOnAwake);
  f.Read("mute", mute);
}

}  // namespace engine
