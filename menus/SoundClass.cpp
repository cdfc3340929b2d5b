#include "menus/SoundClass.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "progress/Settings.h"

using engine::AudioSource;
using engine::GameObject;

REGISTER_COMPONENT(SoundClass);

engine::AudioClipPtr SoundClass::main_sound;
engine::AudioClipPtr SoundClass::click_sound;
AudioSource* SoundClass::source = nullptr;
AudioSource* SoundClass::source_click = nullptr;

namespace {

AudioSource* CameraSource() {
  engine::GameObjectPtr camera = GameObject::Find("Main Camera");
  if (!camera) throw std::runtime_error("no active \"Main Camera\" to play the sound");
  AudioSource* music = camera->GetComponent<AudioSource>();
  if (!music) throw std::runtime_error("\"Main Camera\" has no AudioSource for the music");
  return music;
}

}  // namespace

void SoundClass::StartSound() {
  main_sound = engine::AudioClip::Load("Sound/main_sound");
  click_sound = engine::AudioClip::Load("Sound/click_sound");
  source = CameraSource();
  GameObject* camera = source->gameObject();
  if (camera->ChildCount() == 0) throw std::runtime_error("\"Main Camera\" has no child to play the click");
  source_click = camera->GetChild(0)->GetComponent<AudioSource>();
  if (!source_click) throw std::runtime_error("the first child of \"Main Camera\" has no AudioSource for the click");
  source_click->clip = click_sound;
  source->clip = main_sound;

  for (const auto& object : GameObject::FindGameObjectsWithTag("Button")) {
    try {
      auto* button = object->GetComponent<engine::Button>();
      if (!button) throw std::runtime_error("\"" + object->name + "\" is tagged \"Button\" but has no Button");
      button->AddListener([] {
        if (source_click) source_click->Play();
      });
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("Click sound: ") + e.what());
    }
  }
  // With the sound off the clicks are as quiet as the music, as the switch shows.
  if (Settings::isMute()) source->Play();
  else source_click->volume = 0;
}

void SoundClass::Mute() {
  const bool on = !Settings::isMute();
  const float volume = on ? kOnVolume : 0.0f;
  if (source) {
    source->volume = volume;
    // The switch acts at once: the music starts when switched on and stops when switched off.
    if (on && !source->isPlaying()) source->Play();
    if (!on) source->Stop();
  }
  if (source_click) source_click->volume = volume;
  Settings::MuteUnmute();
}

void SoundClass::OnApplicationFocus(bool /*hasFocus*/) {
  if (source) {
    if (source->isPaused()) source->UnPause();
    return;
  }
  source = CameraSource();
  source->Play();
}

void SoundClass::OnApplicationPause(bool /*paused*/) {
  if (source && source->isPlaying()) source->Pause();
}

void SoundClass::OnApplicationQuit() {
  if (source) source->Stop();
}

void SoundClass::Forget() {
  source = source_click = nullptr;
  main_sound = click_sound = nullptr;
}

bool SoundClass::HandleMessage(const std::string& method, int /*argument*/) {
  if (method != "Mute") return false;
  Mute();
  return true;
}
