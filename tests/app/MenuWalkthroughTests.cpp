// A first-time player walks the whole menu of the shipped scene by taps, and every step shows
// in the record on the device.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "tests/gameplay/PlayFieldFixture.h"

using nlohmann::json;

class MenuWalkthroughTest : public PlayFieldTest {
 protected:
  json Record() const { return json::parse(Saved()); }
  // The stored main game of a level, from the record's key and value lists.
  static json StoredLevel(const json& record, int level) {
    const json& keys = record["mainGames"]["keyData"];
    for (size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == level) return record["mainGames"]["valueData"][i];
    return nullptr;
  }
  bool Active(const char* path) {
    engine::GameObject* object = engine.GetScene().FindPath(path);
    return object && object->activeInHierarchy();
  }
  std::string TextAt(const char* path) {
    engine::GameObject* object = engine.GetScene().FindPath(path);
    auto* text = object ? object->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<no text at " + std::string(path) + ">";
  }
  // Opens a panel with the main menu's control and closes it with its own close control.
  void OpenAndClose(const char* opener, const char* panel) {
    SCOPED_TRACE(panel);
    TapControl(opener);
    EXPECT_TRUE(Active(panel));
    TapControl((std::string(panel) + "/Header/CloseButton").c_str());
    EXPECT_FALSE(Active(panel));
  }
  // Volleys at the lowest block left until the game ends.
  void PlayToTheEnd() {
    for (int volley = 0; volley < 30 && controller->Playing(); ++volley) {
      auto blocks = BlocksOf(*controller->CurrentGame());
      ASSERT_FALSE(blocks.empty());
      const engine::Vector3 target = blocks.back()->Position();
      Tap(ScreenOfWorld(target.x, target.y));
      ASSERT_TRUE(RunUntil([&] { return !controller->VolleyInPlay(); }, 60)) << "a volley never ended";
      Frames(2);
    }
  }
};

TEST_F(MenuWalkthroughTest, AFirstTimePlayerWalksEveryScreen) {
  // Start-up: a first run opens on today's gift, over the main menu.
  EXPECT_TRUE(openedOnGift);
  EXPECT_TRUE(Active("BallGame/MainMenuPanel"));
  EXPECT_FALSE(Active("GameArea"));
  for (const char* panel : {"BallGame/RatingPanel", "BallGame/UserInfo", "BallGame/GameTypePanel",
                            "BallGame/SettingsPanel", "BallGame/StorePanel", "BallGame/SimpleInfoPanel"})
    EXPECT_FALSE(Active(panel)) << panel;
  ASSERT_EQ(Record()["mainOpenedGamesCount"], Settings::GetProgress().mainOpenedGamesCount);

  // Every panel opens from the main menu and closes again.
  OpenAndClose("BallGame/MainMenuPanel/Bottom/StoreButton", "BallGame/StorePanel");
  OpenAndClose("BallGame/MainMenuPanel/Bottom/RatingButton", "BallGame/RatingPanel");
  OpenAndClose("BallGame/MainMenuPanel/Bottom/ModesButton", "BallGame/GameTypePanel");
  OpenAndClose("BallGame/MainMenuPanel/Bottom/GiftsButton", "BallGame/DailyGiftsPanel");
  OpenAndClose("BallGame/MainMenuPanel/Bottom/SettingsButton", "BallGame/SettingsPanel");
  OpenAndClose("BallGame/MainMenuPanel/Header/IconButton", "BallGame/UserInfo");

  // The user info panel: an avatar from the strip and a new name, saved by its button.
  TapControl("BallGame/MainMenuPanel/Header/IconButton");
  engine::GameObject* strip = engine.GetScene().FindPath("BallGame/UserInfo/AvatarScroll/UserImagesSlider/Strip");
  ASSERT_GT(strip->ChildCount(), 2);
  Tap(ScreenOfControl(*strip->GetChild(2)));
  TapControl("BallGame/UserInfo/UsernameInputField");
  auto* field = engine::InputField::Focused();
  ASSERT_NE(field, nullptr) << "a tap on the name field starts editing it";
  while (!field->text.empty()) field->Backspace();
  field->AppendText("  Mira");
  TapControl("BallGame/UserInfo/UserInfo.SaveButton");
  EXPECT_EQ(Record()["name"], "Mira");
  EXPECT_EQ(Record()["userAvatarName"], "003-owl");
  EXPECT_EQ(TextAt("BallGame/MainMenuPanel/Header/UsernamePanel"), "Mira");
  EXPECT_FALSE(Active("BallGame/UserInfo")) << "saving closes the editor";

  // Today's gift: the first day's booster, kept by Collect.
  TapControl("BallGame/MainMenuPanel/Bottom/GiftsButton");
  TapControl("BallGame/DailyGiftsPanel/Days/ButtonDay1");
  EXPECT_EQ(Record()["damageAllBooster"], 0) << "a claim is kept only by Collect";
  TapControl("BallGame/DailyGiftsPanel/SaveButton");
  EXPECT_EQ(Record()["damageAllBooster"], 1);
  EXPECT_EQ(Record()["giftDay"], 1);
  EXPECT_FALSE(Active("BallGame/DailyGiftsPanel"));

  // The store: the moon skin, bought with crystals earned elsewhere, by the mouse this time.
  Settings::AddCrystals(10000);
  Settings::SaveSettings();
  Click(ScreenOfControl(*engine.GetScene().FindPath("BallGame/MainMenuPanel/Bottom/StoreButton")));
  Click(ScreenOfControl(*engine.GetScene().FindPath("BallGame/StorePanel/Main/BallsPage/MoonSkin")));
  EXPECT_EQ(Record()["crystals"], 0);
  EXPECT_EQ(Record()["userBallName"], "moon");
  EXPECT_EQ(TextAt("BallGame/StorePanel/Main/BallsPage/MoonSkin/CostPanel/Text"), "Available");
  TapControl("BallGame/StorePanel/Header/CloseButton");

  // Settings: the theme and the sound, each stored as it is switched.
  TapControl("BallGame/MainMenuPanel/Bottom/SettingsButton");
  TapControl("BallGame/SettingsPanel/ThemeButton");
  EXPECT_EQ(Record()["themeIsDark"], true);
  TapControl("BallGame/SettingsPanel/SoundButton");
  EXPECT_EQ(Record()["isMute"], true) << "the flag is on while the sound is on";
  TapControl("BallGame/SettingsPanel/InfoButton");
  EXPECT_TRUE(Active("BallGame/SimpleInfoPanel"));
  EXPECT_EQ(TextAt("BallGame/SimpleInfoPanel/InfoText").rfind("Last Load: ", 0), 0u);
  TapControl("BallGame/SimpleInfoPanel/InfoText/OkButton");
  TapControl("BallGame/SettingsPanel/Header/CloseButton");

  // Level 1 from the grid, played to its win; home shows the next level open.
  ASSERT_NE(ButtonCreator::GetLevelButton(1), nullptr);
  Tap(ScreenOfControl(*ButtonCreator::GetLevelButton(1)->gameObject()));
  ASSERT_TRUE(Active("GameArea"));
  EXPECT_FALSE(Active("BallGame/MainMenuPanel"));
  PlayToTheEnd();
  ASSERT_EQ(Status(), "level is passed");
  ASSERT_TRUE(Active("GameArea/PausePanel"));
  TapControl("GameArea/PausePanel/Card/HomeButton");
  EXPECT_TRUE(Active("BallGame/MainMenuPanel"));
  EXPECT_FALSE(Active("GameArea"));
  ASSERT_NE(ButtonCreator::GetLevelButton(2), nullptr);
  EXPECT_TRUE(ButtonCreator::GetLevelButton(2)->interactable);
  const json level1 = StoredLevel(Record(), 1);
  EXPECT_EQ(level1["finished"], true) << level1;
  EXPECT_GT(level1["stars"].get<int>(), 0) << level1;
  EXPECT_EQ(StoredLevel(Record(), 2)["isOpen"], true);
  EXPECT_EQ(TextAt("BallGame/MainMenuPanel/Header/StarText"), std::to_string(Settings::GetStars()));
  EXPECT_GT(Settings::GetStars(), 0);
}
