#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "online/FBIntegration.h"
#include "online/SuppliedSettings.h"
#include "platform/social/SocialNetwork.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "tests/menus/MenuSceneFixture.h"
#include "tests/support/RecordingOpener.h"
#include "tests/support/ScopedEnv.h"

namespace fs = std::filesystem;

class SettingsPanelTest : public MenuSceneTest {
 protected:
  // The desktop's handler stands in, found first on the PATH.
  engine_test::RecordingOpener opener{folder.Path()};
  // The usual system folders stay behind the test's folder, so ordinary commands can still be
  // found.
  engine_test::ScopedEnv path{"PATH", folder.Path().string() + ":/usr/bin:/bin"};

  std::string Value(const std::string& row) {
    return At("BallGame/SettingsPanel/" + row + "/Value")->GetComponent<engine::Text>()->text;
  }
};

TEST_F(SettingsPanelTest, RowsShowTheStoredSwitchesAndFollowThem) {
  Load();
  At("BallGame/SettingsPanel")->SetActive(true);
  Frames(1);
  EXPECT_EQ(Value("ThemeButton"), "Light");
  EXPECT_EQ(Value("SoundButton"), "Off");
  // The same Image is read again after the clicks, so the row has to change its sprite in place.
  auto* soundIcon = At("BallGame/SettingsPanel/SoundButton/Icon")->GetComponent<engine::Image>();
  EXPECT_EQ(soundIcon->sprite->path(), "Icons/png/sound_off");

  ButtonAt("BallGame/SettingsPanel/ThemeButton")->Click();
  ButtonAt("BallGame/SettingsPanel/SoundButton")->Click();
  Frames(1);
  EXPECT_TRUE(Settings::isDark());
  EXPECT_TRUE(Settings::isMute()) << "the flag is true while the sound is on";
  EXPECT_EQ(Value("ThemeButton"), "Dark");
  EXPECT_EQ(Value("SoundButton"), "On");
  EXPECT_EQ(soundIcon->sprite->path(), "Icons/png/sound_on");
}

TEST_F(SettingsPanelTest, ThePrivacyControlOpensThePolicyWithTheDefaultHandler) {
  Load();
  ButtonAt("BallGame/SettingsPanel/PrivacyButton")->Click();
  // The whole record is compared, so anything beyond one address and its line end fails.
  EXPECT_EQ(opener.Opened(), SuppliedSettings::Get().privacyPolicyUrl + "\n");
}

TEST_F(SettingsPanelTest, TheShareRowSharesTheStorePageThroughTheSocialNetwork) {
  // The network is reached through static calls and outlives the fixture, hence a reset at both
  // ends of the test.
  engine::SocialNetwork::Reset();
  engine::SocialNetwork::SetDataFolder(folder.Path().string());
  // Stored before Load, so the answer is already there when FBIntegration is created.
  Settings::SetStoredValue(FBIntegration::kLoginAnswerKey, "declined");
  std::string scene = kScene;
  const std::string bare = R"({"name": "IntegrationObject"})";
  // The search text must match the object in kScene character for character; without a match, find
  // gives npos and replace throws std::out_of_range.
  scene.replace(scene.find(bare), bare.size(), R"({"name": "IntegrationObject", "components": [{"type": "FBIntegration"}]})");
  Load(scene);
  Frames(1);

  auto* icon = At("BallGame/SettingsPanel/ShareButton/Icon")->GetComponent<engine::Image>();
  ASSERT_NE(icon->sprite, nullptr);
  EXPECT_EQ(icon->sprite->path(), "Icons/png/share");
  ButtonAt("BallGame/SettingsPanel/ShareButton")->Click();
  Frames(1);
  EXPECT_TRUE(engine::Log::Contains("ShareLink success!"));
  EXPECT_EQ(opener.Opened(), engine::SocialNetwork::ShareAddress(SuppliedSettings::Get().storePageUrl) + "\n");
  engine::SocialNetwork::Reset();
}
