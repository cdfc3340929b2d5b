/*
 * Follows the menu's two audio players, music and click, from start-up through the sound switch,
 * button clicks and the application's pause, focus and quit reports. Settings::isMute reads the
 * other way round from its name: true means the sound is on. SoundClass keeps both players in
 * static pointers, so the tests compare these with the players found in the scene. A flag meant to
 * act at start-up must be set before Load.
 */
#include <gtest/gtest.h>

#include <string>

#include "menus/ButtonCreator.h"
#include "menus/SoundClass.h"
#include "platform/audio/AudioSource.h"
#include "tests/menus/MenuSceneFixture.h"

using engine::AudioSource;
using engine::Log;

class SoundTest : public MenuSceneTest {
 protected:
  // MuteUnmute flips the flag, so it is called only when the flag differs from the one wanted. The
  // store is then handed over again, for the menu's creation step to read the record from it.
  void StartWithSoundFlag(bool on) {
    Settings::LoadProggress();
    if (Settings::isMute() != on) Settings::MuteUnmute();
    Settings::UseStore(store);
    Load();
  }
  engine::GameObject* Camera() { return At("Main Camera"); }
  AudioSource* Music() { return Camera()->GetComponent<AudioSource>(); }
  // The click player is the camera's first child in kScene; the camera's own source plays the
  // music.
  AudioSource* Click() { return Camera()->GetChild(0)->GetComponent<AudioSource>(); }
  // Searches the raw saved text, so a store without a record also gives false.
  bool StoredFlag() { return Saved().find("\"isMute\":true") != std::string::npos; }
};

TEST_F(SoundTest, ANewPlayerHearsClicksButNoMusic) {
  Load();
  ASSERT_EQ(SoundClass::source, Music());
  ASSERT_EQ(SoundClass::source_click, Click());
  ASSERT_NE(Music()->clip, nullptr);
  EXPECT_EQ(Music()->clip->path(), "Sound/main_sound");
  ASSERT_NE(Click()->clip, nullptr);
  EXPECT_EQ(Click()->clip->path(), "Sound/click_sound");
  EXPECT_FALSE(Music()->isPlaying());

  const float sceneVolume = Click()->volume;
  ButtonAt("BallGame/MainMenuPanel/Bottom/StoreButton")->Click();
  EXPECT_TRUE(Click()->isPlaying());
  EXPECT_EQ(Click()->volume, sceneVolume) << "the scene's volume until the first switch";
}

TEST_F(SoundTest, TheSwitchSilencesAndRestoresBothPlayersAndStoresTheFlag) {
  StartWithSoundFlag(true);
  EXPECT_TRUE(Music()->isPlaying());
  auto* sound = Camera()->GetComponent<SoundClass>();

  sound->Mute();
  EXPECT_EQ(Music()->volume, 0);
  EXPECT_EQ(Click()->volume, 0);
  EXPECT_FALSE(Settings::isMute());
  EXPECT_FALSE(StoredFlag());
  EXPECT_TRUE(Music()->isPlaying()) << "the switch does not stop the music, it silences it";

  sound->Mute();
  // Both players come back at one shared constant, whatever volume the scene gave them.
  EXPECT_EQ(Music()->volume, SoundClass::kOnVolume);
  EXPECT_EQ(Click()->volume, SoundClass::kOnVolume);
  EXPECT_TRUE(Settings::isMute());
  EXPECT_TRUE(StoredFlag());
}

TEST_F(SoundTest, SwitchingOnWhenTheMusicNeverStartedPlaysNothingUntilTheNextStart) {
  Load();
  // The flag starts out false, so a single switch turns it on and raises the volume without
  // starting the music.
  Camera()->SendMessage("Mute", 0);
  EXPECT_TRUE(Settings::isMute());
  EXPECT_EQ(Music()->volume, SoundClass::kOnVolume);
  EXPECT_FALSE(Music()->isPlaying());
}

TEST_F(SoundTest, ATaggedObjectWithoutAButtonDoesNotKeepTheOthersQuiet) {
  std::string scene = kScene;
  // The badge goes in ahead of the menu, so wiring that stopped at it would leave the later
  // buttons without a click.
  scene.insert(scene.find("{\"include\": \"Scenes/Menu\"}"), R"({"name": "Badge", "tag": "Button"},)");
  Load(scene);
  EXPECT_TRUE(Log::Contains("\"Badge\" is tagged \"Button\" but has no Button", Log::Level::Error));
  ButtonAt("BallGame/MainMenuPanel/Bottom/SettingsButton")->Click();
  EXPECT_TRUE(Click()->isPlaying());
}

TEST_F(SoundTest, LevelAndAvatarButtonsMakeNoClick) {
  Load();
  ASSERT_NE(ButtonCreator::GetLevelButton(1), nullptr);
  ButtonCreator::GetLevelButton(1)->Click();
  EXPECT_FALSE(Click()->isPlaying());

  engine::GameObject* strip = At("BallGame/UserInfo/AvatarScroll/UserImagesSlider")->GetChild(0);
  ASSERT_GT(strip->ChildCount(), 0);
  strip->GetChild(0)->GetComponent<engine::Button>()->Click();
  EXPECT_FALSE(Click()->isPlaying());
}

TEST_F(SoundTest, PauseHoldsTheMusicAndFocusResumesIt) {
  StartWithSoundFlag(true);
  auto* sound = Camera()->GetComponent<SoundClass>();
  sound->OnApplicationPause(true);
  EXPECT_TRUE(Music()->isPaused());
  // Only the focus report below resumes the music; the end of a pause does not.
  sound->OnApplicationPause(false);
  EXPECT_TRUE(Music()->isPaused()) << "a pause report while paused changes nothing";
  sound->OnApplicationFocus(true);
  EXPECT_TRUE(Music()->isPlaying());

  // Quitting stops the source instead of pausing it, so there is nothing left for a later focus
  // report to resume.
  sound->OnApplicationQuit();
  EXPECT_FALSE(Music()->isPlaying());
  EXPECT_FALSE(Music()->isPaused());
  sound->OnApplicationPause(true);
  sound->OnApplicationFocus(true);
  EXPECT_FALSE(Music()->isPlaying()) << "a stopped source stays stopped";
}

TEST_F(SoundTest, FocusWithoutAStartedSoundFindsTheCameraAndPlays) {
  Load();
  // A new player's music has not started, so clearing the pointer and reporting focus is what
  // makes it play here.
  SoundClass::source = nullptr;
  Camera()->GetComponent<SoundClass>()->OnApplicationFocus(true);
  EXPECT_EQ(SoundClass::source, Music());
  EXPECT_TRUE(Music()->isPlaying());
}
