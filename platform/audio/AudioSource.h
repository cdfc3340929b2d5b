#pragma once
// Plays one clip. Play starts from the beginning; Pause holds the place
// (isPlaying false, isPaused true); UnPause goes on from there; Stop ends both. A clip that is
// not looped stops by itself at its end, device or not.
#include "platform/audio/AudioClip.h"
#include "platform/scene/Component.h"

namespace engine {

class AudioSource : public Behaviour<AudioSource> {
 public:
  AudioClipPtr clip;
  float volume = 1;  // 0..1; larger values play at full volume
  bool loop = false;
  bool playOnAwake = true;
  bool mute = false;

  void Play();
  void Pause();
  void UnPause();
  void Stop();
  bool isPlaying() const { return state_.playing && !state_.paused; }
  bool isPaused() const { return state_.playing && state_.paused; }
  float time() const { return state_.position; }  // seconds into the clip

  void Awake() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  void ReadFields(FieldReader& fields) override;

  // The device closed: no channel belongs to any source any more.
  static void ForgetChannels();

 private:
  void ApplyVolume();
  void Release();
  // Puts the clip on a channel of the device when one is open.
  void Sound();
  // What is playing now; a copy of the source plays nothing.
  struct State {
    bool playing = false, paused = false;
    float position = 0;
    int channel = -1;
    int appliedVolume = -1;
    int opening = 0;  // the device's opening it was started under
    State() = default;
    State(const State&) {}
    State& operator=(const State&) { return *this; }
  };
  State state_;
};

}  // namespace engine
