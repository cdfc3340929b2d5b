#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "board/Game.h"
#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"
#include "platform/core/Calendar.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "online/AdsScript.h"
#include "platform/scene/Resources.h"
#include "tests/menus/MenuSceneFixture.h"

using engine::GameObject;
using engine::Log;
using engine::Text;

namespace {

// What a finished start-up leaves inactive, except the gift panel when a gift is waiting.
// GameArea/PausePanel is checked apart from the list: activeSelf reads an object's own flag, so a
// closed GameArea says nothing about the panel inside it.
const char* const kSwitchable[] = {"BallGame/RatingPanel",     "BallGame/UserInfo",      "BallGame/GameTypePanel",
                                   "BallGame/SimpleInfoPanel", "BallGame/DailyGiftsPanel", "BallGame/SettingsPanel",
                                   "BallGame/StorePanel",      "GameArea"};

// Gives midnight UTC at the start of that day. The month must be 1 to 12, but a day past the end
// of its month runs on into the next: 2021, 2, 30 gives 2 March 2021.
Settings::DateTime Day(int year, unsigned month, unsigned day) {
  return std::chrono::sys_days{std::chrono::year{year} / month / day};
}

}  // namespace

class ButtonActionsTest : public MenuSceneTest {
 protected:
  // A progress already on the device before the menu starts.
  void StoreProgress(const std::function<void()>& change) {
    // The change is made on loaded progress and saved, and the same store is then attached again.
    // The log is cleared last, so that nothing written during this preparation counts in a later
    // check for errors.
    Settings::LoadProggress();
    change();
    Settings::SaveSettings();
    Settings::UseStore(store);
    Log::Clear();
  }

  // Takes the name from the saved JSON and not from memory, so it shows that a save has happened.
  // With no save yet, Saved gives text that is not JSON and parse throws.
  std::string SavedName() const { return nlohmann::json::parse(Saved()).at("name").get<std::string>(); }
  std::string NameLabel() { return At("BallGame/MainMenuPanel/Header/UsernamePanel")->GetComponent<Text>()->text; }
  engine::InputField* NameField() { return At("BallGame/UserInfo/UsernameInputField")->GetComponent<engine::InputField>(); }
};

TEST_F(ButtonActionsTest, StartUpShowsTheMainMenuWithEveryPanelClosed) {
  StoreProgress([] {
    Settings::SetDate(std::chrono::sys_days{engine::Calendar::Today()});  // today's gift is taken
    Settings::SetName("Mira");
    Settings::AddCrystals(1234);
    Settings::SetAvatar("003-owl");
  });
  Load();
  for (const char* path : kSwitchable) EXPECT_FALSE(At(path)->activeSelf()) << path;
  EXPECT_FALSE(At("GameArea/PausePanel")->activeSelf());
  EXPECT_TRUE(At("BallGame/MainMenuPanel")->activeInHierarchy());

  EXPECT_EQ(NameLabel(), "Mira");
  EXPECT_EQ(At("BallGame/MainMenuPanel/Header/CrystalText")->GetComponent<Text>()->text, "1234");
  EXPECT_EQ(At("BallGame/MainMenuPanel/Header/StarText")->GetComponent<Text>()->text, "0");
  EXPECT_EQ(At("BallGame/MainMenuPanel/Header/IconButton")->GetComponent<engine::Image>()->sprite->name(), "003-owl");
  EXPECT_EQ(At("BallGame/UserInfo/UserLogo")->GetComponent<engine::Image>()->sprite->name(), "003-owl");
  EXPECT_FALSE(Log::HasErrors());
  EXPECT_NE(Saved().find("\"Mira\""), std::string::npos);
}

TEST_F(ButtonActionsTest, AWaitingGiftLeavesOnlyTheGiftPanelOpen) {
  // Set before Load, because it is the start-up that decides which panels stay open.
  ButtonActions::isActiveGift(true);
  Load();
  for (const char* path : kSwitchable)
    EXPECT_EQ(At(path)->activeSelf(), std::string(path) == "BallGame/DailyGiftsPanel") << path;
  EXPECT_FALSE(At("GameArea/PausePanel")->activeSelf());
}

TEST_F(ButtonActionsTest, PanelsByName) {
  Load();
  // An unknown name gives the root BallGame, the same answer as MainMenuPanel, so a caller cannot
  // detect a misspelt name by testing for null. PausePanel is found although the GameArea around
  // it is inactive at this point.
  const std::pair<const char*, const char*> cases[] = {
      {"PausePanel", "GameArea/PausePanel"},   {"MainMenuPanel", "BallGame"},
      {"NoSuchPanel", "BallGame"},             {"GameArea", "GameArea"},
      {"StorePanel", "BallGame/StorePanel"},   {"SimpleInfoPanel", "BallGame/SimpleInfoPanel"},
  };
  for (const auto& [name, path] : cases) EXPECT_EQ(ButtonActions::GetPanel(name).get(), At(path)) << name;
}

TEST_F(ButtonActionsTest, WallsStandJustOutsideTheScreen) {
  Load();
  // The screen's right edge is 2.8125 units out at half height 5 on 1080x1920; the walls are
  // one unit wide and twelve high.
  EXPECT_FLOAT_EQ(At("GameArea/Left")->localPosition.x, 3.3125f);
  // The centre lies half a wall beyond the edge, 2.8125 + 0.5 = 3.3125, which puts the inner face
  // right on it. Shifted by one unit, a wall twelve high spans -5 to 7 here and -7 to 5 on the
  // other side, so both still cover the screen's -5 to 5.
  EXPECT_FLOAT_EQ(At("GameArea/Left")->localPosition.y, 1.0f);
  EXPECT_FLOAT_EQ(At("GameArea/Right")->localPosition.x, -3.3125f);
  EXPECT_FLOAT_EQ(At("GameArea/Right")->localPosition.y, -1.0f);
}

TEST_F(ButtonActionsTest, SavingTheName) {
  Load();
  struct Case {
    const char* typed;
    const char* stored;
  };
  // Leading spaces are dropped, while inner and trailing ones stay. An empty field or a single
  // space leaves the old name in place; three spaces are cut down to an empty name, and that one
  // is stored.
  const Case cases[] = {{"  Ann", "Ann"}, {"", "Before"}, {" ", "Before"}, {"   ", ""}, {"Bo b ", "Bo b "}};
  for (const auto& c : cases) {
    // Settings and the label are both put back for each case, so that a kept "Before" cannot be
    // confused with a result left by the previous case. The panel is opened again because saving
    // closes it.
    Settings::SetName("Before");
    At("BallGame/MainMenuPanel/Header/UsernamePanel")->GetComponent<Text>()->text = "Before";
    At("BallGame/UserInfo")->SetActive(true);
    NameField()->SetText(c.typed);
    ButtonAt("BallGame/UserInfo/UserInfo.SaveButton")->Click();
    EXPECT_EQ(Settings::GetName(), c.stored) << '"' << c.typed << '"';
    EXPECT_EQ(NameLabel(), c.stored) << '"' << c.typed << '"';
    EXPECT_EQ(SavedName(), c.stored) << '"' << c.typed << '"';
    EXPECT_FALSE(At("BallGame/UserInfo")->activeSelf());
  }
}

TEST_F(ButtonActionsTest, TheAvatarButtonOpensTheEditorWithTheStoredName) {
  Load();
  Settings::SetName("Kit");
  // Other text goes in first, so that finding "Kit" afterwards proves the field was refilled from
  // Settings when the editor opened.
  NameField()->SetText("something else");
  ButtonAt("BallGame/MainMenuPanel/Header/IconButton")->Click();
  EXPECT_TRUE(At("BallGame/UserInfo")->activeSelf());
  EXPECT_EQ(NameField()->text, "Kit");
}

TEST_F(ButtonActionsTest, AnExtraModeStartsFromTheModePanel) {
  const std::pair<const char*, GameTypes> modes[] = {{"ClassicButton", GameTypes::Classic},
                                                     {"SurviveButton", GameTypes::Survive}};
  Load();
  auto* controller = At("GameArea/Background")->GetComponent<TouchScript>();
  for (const auto& [button, mode] : modes) {
    // Each round starts from home with the mode panel and the pause panel opened by hand.
    // Otherwise the second mode could pass on the state the first one left, and the checks that
    // both panels close would prove nothing.
    ButtonActions::GoHome();
    At("BallGame/GameTypePanel")->SetActive(true);
    At("GameArea/PausePanel")->SetActive(true);
    ButtonAt(std::string("BallGame/GameTypePanel/") + button)->Click();
    EXPECT_FALSE(At("BallGame/GameTypePanel")->activeSelf()) << button;
    EXPECT_FALSE(At("BallGame/MainMenuPanel")->activeSelf()) << button;
    EXPECT_TRUE(At("GameArea")->activeSelf()) << button;
    EXPECT_FALSE(At("GameArea/PausePanel")->activeSelf()) << button;
    ASSERT_NE(controller->CurrentGame(), nullptr) << button;
    EXPECT_EQ(controller->CurrentGame()->type, mode) << button;
    EXPECT_EQ(controller->CurrentGame()->Level(), 1) << button;
    EXPECT_TRUE(controller->CurrentGame()->IsOpen()) << button;
    EXPECT_EQ(Settings::GetExGame(mode), nullptr) << button;  // the mode's stored game is left alone
  }
}

TEST_F(ButtonActionsTest, GoingHomeShowsTheMenuAndHidesThePlayField) {
  Load();
  // The click works although the mode panel around the button is still closed.
  ButtonAt("BallGame/GameTypePanel/ClassicButton")->Click();
  ASSERT_TRUE(At("GameArea")->activeSelf());
  // GoHome is reached by its name as text, so renaming the method would break this route without
  // any compile error.
  At("BallGame")->SendMessage("GoHome", 0);
  EXPECT_TRUE(At("BallGame/MainMenuPanel")->activeSelf());
  EXPECT_FALSE(At("GameArea")->activeSelf());
}

TEST_F(ButtonActionsTest, ALevelButtonPlaysItsLevel) {
  Load();
  engine::Button* first = ButtonCreator::GetLevelButton(1);
  ASSERT_NE(first, nullptr);
  first->Click();
  EXPECT_FALSE(At("BallGame/MainMenuPanel")->activeSelf());
  EXPECT_TRUE(At("GameArea")->activeSelf());
  EXPECT_FALSE(At("GameArea/PausePanel")->activeSelf());
  auto* controller = At("GameArea/Background")->GetComponent<TouchScript>();
  // Both sides are pointers to the same game: the field plays the object held in the progress and
  // not a copy, so a record or a finished flag set in play is already part of what gets saved.
  EXPECT_EQ(controller->CurrentGame(), Settings::GetMainGame(1));
  EXPECT_GT(At("GameArea/Blocks")->ChildCount(), 0);
}

TEST_F(ButtonActionsTest, TheInfoPanelShowsTheLastGiftDateWhenItOpens) {
  Load();
  Settings::SetDate(Day(2021, 3, 5));
  GameObject* panel = At("BallGame/SimpleInfoPanel");
  Text* label = panel->GetChild(0)->GetComponent<Text>();
  label->text = "untouched";

  At("BallGame")->SendMessage("ShownHideSimpleInfo", 0);
  EXPECT_TRUE(panel->activeSelf());
  const std::string first = label->text;
  // Searching backwards from position 0 can match at the very start alone, so this is a test for a
  // prefix. The format of the date is left open; the next check just asks for some text after the
  // prefix.
  EXPECT_EQ(first.rfind("Last Load: ", 0), 0u) << first;
  EXPECT_GT(first.size(), std::string("Last Load: ").size());

  // The date changes while the panel is open. The following message closes it and must leave the
  // label alone; the one after that opens it and must bring the new date.
  Settings::SetDate(Day(2022, 11, 28));
  At("BallGame")->SendMessage("ShownHideSimpleInfo", 0);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(label->text, first);  // closing leaves the text

  At("BallGame")->SendMessage("ShownHideSimpleInfo", 0);
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_NE(label->text, first);
  EXPECT_EQ(label->text.rfind("Last Load: ", 0), 0u);
}

TEST_F(ButtonActionsTest, RecordLabelByCategoryKey) {
  Load();
  // SetRecordToLabel is given nothing but a key; this object, known by its name, is what receives
  // the text.
  auto record = GameObject::Create("RecordValue");
  Text* label = record->AddComponent<Text>();
  Settings::AddOpenedMainGames();  // two levels open
  Settings::GetMainGame(1)->SetRecord(5);  // three stars: the level has never been loaded
  auto classic = std::make_shared<Game>(GameTypes::Classic, 1, true);
  classic->SetRecord(40);
  Settings::SetExGame(classic);

  // The set-up gives each source its own number: 2 open levels, 3 stars, a Classic record of 40.
  // Keys are compared with their case, so "clasic" finds the 40 while "Clasic" shows 3, the same
  // as the stars. A mode with no stored game shows 0.
  const std::pair<const char*, const char*> cases[] = {
      {"mainGames", "2"}, {"mainGame", "3"}, {"stars", "3"}, {"clasic", "40"},
      {"Clasic", "3"},    {"survive", "0"},  {"h100", "0"},  {"forever", "0"},
  };
  for (const auto& [key, shown] : cases) {
    Menu()->SetRecordToLabel(key);
    EXPECT_EQ(label->text, shown) << key;
  }
}

TEST_F(ButtonActionsTest, TheModeCardsShowTheStoredBestEachTimeThePanelOpens) {
  Load();
  auto best = [&](const char* card) {
    return At(std::string("BallGame/GameTypePanel/") + card + "/Best")->GetComponent<Text>()->text;
  };
  At("BallGame/GameTypePanel")->SetActive(true);
  EXPECT_EQ(best("ClassicButton"), "Best 0");
  // The record is stored while the panel is closed, so "Best 730" after reopening shows that the
  // cards are filled at each opening and not just the first. Classic still has no stored game,
  // which reads as 0.
  At("BallGame/GameTypePanel")->SetActive(false);
  auto survive = std::make_shared<Game>(GameTypes::Survive, 1, true);
  survive->SetRecord(730);
  Settings::SetExGame(survive);
  At("BallGame/GameTypePanel")->SetActive(true);
  EXPECT_EQ(best("SurviveButton"), "Best 730");
  EXPECT_EQ(best("ClassicButton"), "Best 0");
}

TEST_F(ButtonActionsTest, CountersFollowEverySave) {
  Load();
  Settings::AddCrystals(250);
  Settings::GetMainGame(2)->SetRecord(1);
  // The counters are refreshed by the save, so it has to come after both changes. A record of 1 is
  // enough for three stars, because level 2 was never loaded from its text.
  Settings::SaveSettings();
  EXPECT_EQ(At("BallGame/MainMenuPanel/Header/CrystalText")->GetComponent<Text>()->text, "250");
  EXPECT_EQ(At("BallGame/MainMenuPanel/Header/StarText")->GetComponent<Text>()->text, "3");
}

TEST_F(ButtonActionsTest, AMissingSceneObjectStopsTheStartUp) {
  std::string scene = kScene;
  // The comma is cut out together with the wall, which keeps the scene valid JSON. If the scene's
  // wording changes, find returns npos and replace throws, so the test cannot quietly run with the
  // wall still there.
  scene.replace(scene.find(R"({"name": "Left", "scale": [1, 12, 1]},)"),
                std::string(R"({"name": "Left", "scale": [1, 12, 1]},)").size(), "");
  Load(scene);
  EXPECT_TRUE(Log::Contains("\"Left\"", Log::Level::Error));
  // What comes after the walls did not happen: no grid, panels still open, nothing saved.
  EXPECT_TRUE(ButtonCreator::levelButtons.empty());
  EXPECT_TRUE(At("BallGame/StorePanel")->activeSelf());
  EXPECT_EQ(Saved(), "<no Save>");
}

TEST_F(ButtonActionsTest, AMissingAvatarTemplateLeavesTheRestOfTheMenuBuilt) {
  // The scene is loaded by hand, since Load would run the start-up before the template path could
  // be changed. The path has to be set between loading and the first frame.
  engine::SceneLoader::LoadScene(engine.GetScene(), engine::SceneLoader::Json::parse(kScene), "menu test");
  Menu()->avatarButton = "Prefabs/NoSuchButton";
  Frames(1);
  EXPECT_TRUE(Log::Contains("Avatar strip: no button template \"Prefabs/NoSuchButton\"", Log::Level::Error));
  EXPECT_FALSE(ButtonCreator::levelButtons.empty()) << "the level grid is still built";
  EXPECT_FALSE(At("BallGame/StorePanel")->activeSelf()) << "and the start-up went on to close the panels";
}

TEST_F(ButtonActionsTest, CountersCannotBeShownBeforeTheMenuHasFoundThem) {
  // There is no Load before this, so the labels have not been looked up; the call has to throw a
  // clear error and not write through a null pointer.
  EXPECT_THROW(ButtonActions::UpdateStarsAndCrystalsCount(), std::logic_error);
}

TEST_F(ButtonActionsTest, ControlsOpenAndCloseTheirPanels) {
  Load();
  struct Case {
    const char* opener;
    const char* panel;
    const char* closer;
  };
  // The paths are relative to BallGame. A panel is closed again before the next row begins, so
  // InfoButton is clicked while the SettingsPanel it sits in is closed.
  const Case cases[] = {
      {"MainMenuPanel/Bottom/ModesButton", "GameTypePanel", "GameTypePanel/Header/CloseButton"},
      {"MainMenuPanel/Bottom/RatingButton", "RatingPanel", "RatingPanel/Header/CloseButton"},
      {"MainMenuPanel/Bottom/StoreButton", "StorePanel", "StorePanel/Header/CloseButton"},
      {"MainMenuPanel/Bottom/GiftsButton", "DailyGiftsPanel", "DailyGiftsPanel/Header/CloseButton"},
      {"MainMenuPanel/Bottom/SettingsButton", "SettingsPanel", "SettingsPanel/Header/CloseButton"},
      {"MainMenuPanel/Header/IconButton", "UserInfo", "UserInfo/Header/CloseButton"},
      {"SettingsPanel/InfoButton", "SimpleInfoPanel", "SimpleInfoPanel/InfoText/OkButton"},
  };
  for (const auto& c : cases) {
    const std::string root = "BallGame/";
    ButtonAt(root + c.opener)->Click();
    EXPECT_TRUE(At(root + c.panel)->activeSelf()) << c.opener;
    ButtonAt(root + c.closer)->Click();
    EXPECT_FALSE(At(root + c.panel)->activeSelf()) << c.closer;
  }
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(ButtonActionsTest, TheMenuRunsCleanWithEveryLevelAndAvatar) {
  std::string scene = kScene;
  const std::string bare = R"({"name": "IntegrationObject"})";
  scene.replace(scene.find(bare), bare.size(), R"({"name": "IntegrationObject", "components": [{"type": "AdsScript"}]})");
  Load(scene);
  Frames(120);
  for (const auto& e : Log::Entries()) EXPECT_NE(e.level, Log::Level::Error) << e.text;
  EXPECT_EQ(ButtonCreator::levelButtons.size(), engine::Resources::List("Levels", {".txt"}).size());
  EXPECT_EQ(At("BallGame/UserInfo/AvatarScroll/UserImagesSlider/Strip")->ChildCount(),
            static_cast<int>(engine::Resources::List("Avatars/png", {".png", ".svg"}).size()));
  EXPECT_EQ(Menu()->adsScript, At("IntegrationObject")->GetComponent<AdsScript>());
}
