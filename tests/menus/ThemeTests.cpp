#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/GameColors.h"
#include "menus/ButtonActions.h"
#include "platform/ui/Image.h"
#include "tests/menus/MenuSceneFixture.h"

using engine::Color;
using engine::GameObject;

namespace {

const char* const kPainted[] = {"RatingPanel", "UserInfo", "GameTypePanel", "DailyGiftsPanel", "SettingsPanel"};

void ExpectColor(const Color& actual, const Color& expected, const std::string& where) {
  EXPECT_NEAR(actual.r, expected.r, 1e-4) << where;
  EXPECT_NEAR(actual.g, expected.g, 1e-4) << where;
  EXPECT_NEAR(actual.b, expected.b, 1e-4) << where;
  EXPECT_NEAR(actual.a, expected.a, 1e-4) << where;
}

}  // namespace

class ThemeTest : public MenuSceneTest {
 protected:
  const GameColors& colors = Settings::GetColors();
  Color ImageColor(const std::string& path) { return At(path)->GetComponent<engine::Image>()->color; }
  std::vector<std::string> PanelNames() {
    std::vector<std::string> names;
    for (const auto& panel : ButtonActions::panels) names.push_back(panel->name);
    return names;
  }
  bool StoredDark() { return Saved().find("\"themeIsDark\":true") != std::string::npos; }
};

TEST_F(ThemeTest, ANewPlayerSeesTheLightTheme) {
  Load();
  ExpectColor(ImageColor("BallGame/MainMenuPanel/Header/Background"), colors.darkBlue, "main header");
  ExpectColor(ImageColor("BallGame/MainMenuPanel/Bottom"), colors.darkBlue, "main bottom bar");
  EXPECT_EQ(At("BallGame/MainMenuPanel/Main")->GetComponent<engine::Image>()->sprite->path(), "BG/light");
  for (const char* panel : kPainted) {
    ExpectColor(ImageColor(std::string("BallGame/") + panel + "/Header/Background"), colors.darkBlue, panel);
    ExpectColor(ImageColor(std::string("BallGame/") + panel + "/Main"), colors.lightBlue, panel);
  }
  // The store's body is its own translucent blue, and its bottom bar is left as the scene has it.
  ExpectColor(ImageColor("BallGame/StorePanel/Main"), Color::FromBytes(8, 97, 157, 50), "light store body");
  if (GameObject* bottom = engine.GetScene().FindPath("BallGame/StorePanel/Bottom")) {
    EXPECT_NE(bottom->GetComponent<engine::Image>()->color.b, colors.darkBlue.b);
  }
  EXPECT_EQ(PanelNames(), (std::vector<std::string>{"RatingPanel", "UserInfo", "GameTypePanel", "DailyGiftsPanel",
                                                    "SettingsPanel", "StorePanel", "SimpleInfoPanel", "GameArea"}));
}

TEST_F(ThemeTest, TheDarkThemePaintsTheStoreLikeEveryOtherPanelAndIsStoredAtOnce) {
  Load();
  Menu()->ChangeStyle();
  EXPECT_TRUE(Settings::isDark());
  EXPECT_TRUE(StoredDark());
  ExpectColor(ImageColor("BallGame/MainMenuPanel/Header/Background"), colors.darkBlueDark, "main header");
  EXPECT_EQ(At("BallGame/MainMenuPanel/Main")->GetComponent<engine::Image>()->sprite->path(), "BG/dark");
  for (const char* panel : {"RatingPanel", "StorePanel", "SettingsPanel"}) {
    ExpectColor(ImageColor(std::string("BallGame/") + panel + "/Header/Background"), colors.darkBlueDark, panel);
    ExpectColor(ImageColor(std::string("BallGame/") + panel + "/Main"), colors.lightBlueDark, panel);
  }
  if (engine.GetScene().FindPath("BallGame/StorePanel/Bottom"))
    ExpectColor(ImageColor("BallGame/StorePanel/Bottom"), colors.darkBlueDark, "dark store bottom bar");
}

TEST_F(ThemeTest, TwoSwitchesBringBackTheThemeAndKeepEveryPanel) {
  Load();
  const std::vector<std::string> before = PanelNames();
  Menu()->ChangeStyle();
  Menu()->ChangeStyle();
  EXPECT_FALSE(Settings::isDark());
  EXPECT_FALSE(StoredDark());
  EXPECT_EQ(PanelNames(), before);
  ExpectColor(ImageColor("BallGame/UserInfo/Main"), colors.lightBlue, "user info body");
  EXPECT_EQ(ButtonActions::GetPanel("GameArea")->name, "GameArea");
  EXPECT_EQ(ButtonActions::GetPanel("SimpleInfoPanel")->name, "SimpleInfoPanel");
}

TEST_F(ThemeTest, APanelWithoutABodyChildIsPaintedOnItsOwnImage) {
  Load();
  At("BallGame/SettingsPanel/Main")->name = "Body";
  auto* own = At("BallGame/SettingsPanel")->AddComponent<engine::Image>();
  Menu()->ChangeStyle();
  ExpectColor(own->color, colors.lightBlueDark, "settings panel's own image");
}

TEST_F(ThemeTest, APanelWithoutItsHeaderFailsThePaintingButKeepsThePanelList) {
  Load();
  At("BallGame/UserInfo/Header")->name = "Top";
  EXPECT_THROW(Menu()->ChangeStyle(), std::runtime_error);
  EXPECT_EQ(ButtonActions::panels.size(), 8u);
  EXPECT_EQ(ButtonActions::GetPanel("GameArea")->name, "GameArea");
}

TEST_F(ThemeTest, TheThemeControlOfTheSettingsPanelSwitchesIt) {
  Load();
  ButtonAt("BallGame/SettingsPanel/ThemeButton")->Click();
  EXPECT_TRUE(Settings::isDark());
}
