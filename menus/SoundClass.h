#pragma once
// The music and the click: loaded once at start-up, the click given to every control tagged
// "Button", the music started when the stored sound flag is on (the clicks silent when it is off).
// The flag is true while the sound is on; `Mute` flips it, sets both volumes and starts or stops
// the music at once, and focus, pause and quit reports hold the music.
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Component.h"

class SoundClass : public engine::Behaviour<SoundClass> {
 public:
  static engine::AudioClipPtr main_sound;
  static engine::AudioClipPtr click_sound;
  static engine::AudioSource* source;        // the music, on "Main Camera"
  static engine::AudioSource* source_click;  // the click, on the camera's first child

  // The volume `Mute` sets for the sound on: above the 0..1 range, so full volume.
  static constexpr float kOnVolume = 80;

  static void StartSound();
  // The sound switch: silences both players and stops the music, or restores both and plays it;
  // flips the stored flag.
  void Mute();

  void OnApplicationFocus(bool hasFocus) override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  // The sources live on the scene: forgotten with it.
  static void Forget();
  void OnDestroy() override { Forget(); }
  // "Mute" from the sound control.
  bool HandleMessage(const std::string& method, int argument) override;
};
