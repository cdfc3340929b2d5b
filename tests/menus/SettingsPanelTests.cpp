#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "online/FBIntegration.h"
#include "online/SuppliedSettings.h"
#include "platform/services/Clipboard.h"
#include "platform/social/SocialNetwork.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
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
  EXPECT_EQ(opener.Opened(), SuppliedSettings::Get().privacyPolicyUrl + "\n");
  Frames(30);
  EXPECT_EQ(engine.GetScene().FindPath("LinkCopiedDialog"), nullptr) << "a browser opened it";
}

// Where no browser opens the policy, the person sees its address and finds it on the clipboard.
TEST_F(SettingsPanelTest, WhereNoBrowserOpensThePolicyItsAddressIsShownAndCopied) {
  struct Case {
    const char* why;
    const char* handler;  // the xdg-open found on the PATH; none when empty
  };
  for (const Case c : {Case{"the handler finds no browser", "#!/bin/sh\nexit 3\n"}, Case{"no handler at all", ""}}) {
    SCOPED_TRACE(c.why);
    engine_test::TempFolder bin;
    if (*c.handler) {
      std::ofstream(bin.Path() / "xdg-open") << c.handler;
      fs::permissions(bin.Path() / "xdg-open", fs::perms::owner_all);
    }
    engine_test::ScopedEnv onlyThis{"PATH", bin.Path().string()};
    engine::Clipboard::SetText("");
    Load();
    ButtonAt("BallGame/SettingsPanel/PrivacyButton")->Click();
    engine::GameObject* notice = nullptr;
    for (int frame = 0; frame < 1200 && !notice; ++frame) {
      Frames(1);
      notice = engine.GetScene().FindPath("LinkCopiedDialog");
    }
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(engine::Clipboard::GetText(), SuppliedSettings::Get().privacyPolicyUrl);
    EXPECT_EQ(notice->FindChild("Card/Title")->GetComponent<engine::Text>()->text, "Link copied");
    EXPECT_GE(notice->FindChild("Card/Close")->GetComponent<engine::RectTransform>()->rect().height, 132.f);
    EXPECT_FALSE(engine::Log::HasErrors());
    notice->FindChild("Card/Close")->GetComponent<engine::Button>()->Click();
    Frames(1);
    EXPECT_EQ(engine.GetScene().FindPath("LinkCopiedDialog"), nullptr);
  }
}

TEST_F(SettingsPanelTest, TheShareRowSharesTheStorePageThroughTheSocialNetwork) {
  engine::SocialNetwork::Reset();
  engine::SocialNetwork::SetDataFolder(folder.Path().string());
  Settings::SetStoredValue(FBIntegration::kLoginAnswerKey, "declined");
  std::string scene = kScene;
  const std::string bare = R"({"name": "IntegrationObject"})";
  scene.replace(scene.find(bare), bare.size(), R"({"name": "IntegrationObject", "components": [{"type": "FBIntegration"}]})");
  Load(scene);
  Frames(1);

  auto* icon = At("BallGame/SettingsPanel/ShareButton/Icon")->GetComponent<engine::Image>();
  ASSERT_NE(icon->sprite, nullptr);
  EXPECT_EQ(icon->sprite->path(), "Icons/png/share");
  engine::Clipboard::SetText("");
  ButtonAt("BallGame/SettingsPanel/ShareButton")->Click();
  Frames(1);
  EXPECT_TRUE(engine::Log::Contains("ShareLink success!"));
  EXPECT_EQ(engine::Clipboard::GetText(), SuppliedSettings::Get().storePageUrl);
  EXPECT_NE(engine.GetScene().FindPath("LinkCopiedDialog"), nullptr);
  EXPECT_EQ(SuppliedSettings::Get().sharePageUrl, "") << "the shipped settings name no share page";

  // A share page in the settings is opened for the address too.
  engine_test::ScopedEnv page{"BALLGAME_SHARE_PAGE_URL", "https://share.test/?u="};
  SuppliedSettings::Forget();
  ButtonAt("BallGame/SettingsPanel/ShareButton")->Click();
  Frames(1);
  EXPECT_EQ(opener.Opened(), "https://share.test/?u=https%3A%2F%2Fwww.example.com%2Fballgame%2Fstore\n");
  SuppliedSettings::Forget();
  engine::SocialNetwork::Reset();
}
