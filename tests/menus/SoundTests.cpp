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
  void StartWithSoundFlag(bool on, const std::string& scene = kScene) {
    Settings::LoadProggress();
    if (Settings::isMute() != on) Settings::MuteUnmute();
    Settings::UseStore(store);
    Load(scene);
  }
  engine::GameObject* Camera() { return At("Main Camera"); }
  AudioSource* Music() { return Camera()->GetComponent<AudioSource>(); }
  AudioSource* Click() { return Camera()->GetChild(0)->GetComponent<AudioSource>(); }
  bool StoredFlag() { return Saved().find("\"isMute\":true") != std::string::npos; }
};

TEST_F(SoundTest, ANewPlayerStartsWithTheSoundOffAsTheSwitchShows) {
  Load();
  ASSERT_EQ(SoundClass::source, Music());
  ASSERT_EQ(SoundClass::source_click, Click());
  ASSERT_NE(Music()->clip, nullptr);
  EXPECT_EQ(Music()->clip->path(), "Sound/main_sound");
  ASSERT_NE(Click()->clip, nullptr);
  EXPECT_EQ(Click()->clip->path(), "Sound/click_sound");
  EXPECT_FALSE(Music()->isPlaying());

  EXPECT_EQ(Click()->volume, 0) << "no clicks without music";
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
  EXPECT_FALSE(Music()->isPlaying());
  EXPECT_FALSE(Music()->isPaused()) << "stopped, not held";

  sound->Mute();
  EXPECT_EQ(Music()->volume, SoundClass::kOnVolume);
  EXPECT_EQ(Click()->volume, SoundClass::kOnVolume);
  EXPECT_TRUE(Settings::isMute());
  EXPECT_TRUE(StoredFlag());
  EXPECT_TRUE(Music()->isPlaying());
}

// The settings panel's switch, tapped while the game runs: the music follows it in that frame.
TEST_F(SoundTest, TheSwitchStartsAndStopsTheMusicAtOnce) {
  Load();
  ButtonAt("BallGame/MainMenuPanel/Bottom/SettingsButton")->Click();
  engine::Button* soundSwitch = ButtonAt("BallGame/SettingsPanel/SoundButton");
  Frames(2);
  ASSERT_FALSE(Music()->isPlaying());

  soundSwitch->Click();
  Frames(1);
  EXPECT_TRUE(Music()->isPlaying()) << "a new player switching the sound on hears the music now";
  EXPECT_EQ(Music()->volume, SoundClass::kOnVolume);
  EXPECT_TRUE(Click()->isPlaying()) << "the switch's own click, at full volume";
  EXPECT_EQ(Click()->volume, SoundClass::kOnVolume);

  soundSwitch->Click();
  Frames(1);
  EXPECT_FALSE(Music()->isPlaying());
  EXPECT_EQ(Music()->volume, 0);
  EXPECT_EQ(Click()->volume, 0);
  EXPECT_FALSE(StoredFlag());

  soundSwitch->Click();
  EXPECT_TRUE(Music()->isPlaying()) << "a stopped track starts again";
}

TEST_F(SoundTest, ATaggedObjectWithoutAButtonDoesNotKeepTheOthersQuiet) {
  std::string scene = kScene;
  scene.insert(scene.find("{\"include\": \"Scenes/Menu\"}"), R"({"name": "Badge", "tag": "Button"},)");
  StartWithSoundFlag(true, scene);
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
