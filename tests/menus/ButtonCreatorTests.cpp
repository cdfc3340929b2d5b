#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/Game.h"
#include "board/GameColors.h"
#include "menus/ButtonCreator.h"
#include "platform/core/Log.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"
#include "tests/menus/MenuContent.h"
#include "tests/support/HeadlessEngine.h"
#include "tests/support/LaidOut.h"

using engine::Button;
using engine::GameObject;
using engine::GameObjectPtr;
using engine::Log;

namespace {

// Makes the object fill its parent. The chain from the canvas down to the grid is built of these,
// which gives the grid the full 1080x1920 that the expected places rest on.
engine::RectTransform* StretchedRect(GameObject& object) {
  auto* rect = object.AddComponent<engine::RectTransform>();
  rect->Stretch();
  return rect;
}

}  // namespace

// The menu as the builders find it: "BallGame" with the main menu first, its "Main/Grid/Panel" for
// the level grid, and "UserImagesSlider" with the avatar strip; a device store of its own.
class ButtonCreatorTest : public HeadlessEngineTest {
 protected:
  ButtonCreatorTest() {
    ballGame = GameObject::Create("BallGame");
    ballGame->AddComponent<engine::Canvas>();
    mainMenu = GameObject::Create("MainMenuPanel", ballGame.get());
    StretchedRect(*mainMenu);
    auto main = GameObject::Create("Main", mainMenu.get());
    StretchedRect(*main);
    auto view = GameObject::Create("Grid", main.get());
    StretchedRect(*view);
    grid = GameObject::Create("Panel", view.get());
    StretchedRect(*grid);
    auto slider = GameObject::Create("UserImagesSlider", ballGame.get());
    slider->AddComponent<engine::RectTransform>();
    strip = GameObject::Create("Strip", slider.get());
    stripRect = strip->AddComponent<engine::RectTransform>();
    auto icon = GameObject::Create("IconButton", ballGame.get());
    iconImage = icon->AddComponent<engine::Image>();
    iconButton = icon->AddComponent<Button>();
    auto logo = GameObject::Create("UserLogo", ballGame.get());
    logoImage = logo->AddComponent<engine::Image>();

    Settings::SetCountersRefresh(nullptr);
    Settings::SetProgressUpload(nullptr);
    store = std::make_shared<engine::KeyValueStore>(storeFolder / "device.sqlite");
    Settings::UseStore(store);
    Settings::LoadProggress();
    Settings::SaveSettings();
    Log::Clear();
  }
  ~ButtonCreatorTest() override {
    ButtonCreator::levelButtons.clear();
    Settings::UseStore(nullptr);
  }

  void Build() { ButtonCreator::LoadMainLevelButtons("Prefabs/LevelButton", mainMenu.get()); }

  // The label and its colour are read from the button's first child, the icon from the button
  // itself. A template with its children in another order would break these helpers.
  static std::string Label(const GameObjectPtr& button) { return button->GetChild(0)->GetComponent<engine::Text>()->text; }
  static std::vector<std::string> Labels() {
    std::vector<std::string> out;
    for (const auto& b : ButtonCreator::levelButtons) out.push_back(Label(b));
    return out;
  }
  static std::string Icon(Button* button) {
    return button->gameObject()->GetComponent<engine::Image>()->sprite->path();
  }
  static engine::Color LabelColor(Button* button) {
    return button->gameObject()->GetChild(0)->GetComponent<engine::Text>()->color;
  }
  // Puts an open main game into the progress, as if played earlier. Its text differs from any
  // shipped one, so a test can see it being replaced. Call it before Build; the returned pointer
  // is the very object that Settings holds, so later changes through it count too.
  static std::shared_ptr<Game> Stored(int level, bool finished) {
    auto game = std::make_shared<Game>(GameTypes::Main, level, "old text", false);
    game->SetIsOpen(true);
    game->SetFinished(finished);
    Settings::SetMainGame(game);
    return game;
  }

  MenuContent content;
  engine_test::TempFolder storeFolder;
  std::shared_ptr<engine::KeyValueStore> store;
  GameObjectPtr ballGame, mainMenu, grid, strip;
  engine::RectTransform* stripRect = nullptr;
  engine::Image* iconImage = nullptr;
  engine::Image* logoImage = nullptr;
  Button* iconButton = nullptr;
};

TEST_F(ButtonCreatorTest, LevelsFollowTheNaturalOrderOfTheirNames) {
  // Written out of order on purpose: sorted as plain text, the names would come out as 1, 10, 2,
  // 9.
  for (const char* name : {"1", "2", "10", "9"}) content.Level(name);
  Build();
  EXPECT_EQ(Labels(), (std::vector<std::string>{"1", "2", "9", "10"}));
  EXPECT_EQ(grid->ChildCount(), 4);
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(ButtonCreatorTest, GridRowsOfFourFromTheTopOfTheMenu) {
  for (int level = 1; level <= 9; ++level) content.Level(std::to_string(level));
  Build();
  ASSERT_EQ(ButtonCreator::levelButtons.size(), 9u);
  // The menu root fills the 1080x1920 canvas: its top edge is at 960, so the first row at 1824.
  const engine::Vector3 expected[] = {{-400, 1824}, {-140, 1824}, {120, 1824}, {380, 1824}, {-400, 1564},
                                      {-140, 1564}, {120, 1564},  {380, 1564}, {-400, 1304}};
  // Button k stands at x = -400 + 260 x (k mod 4) and y = 1824 - 260 x (k / 4), in whole division.
  // For k = 6 that is -400 + 520 = 120 and 1824 - 260 = 1564. The size is asserted first, so the
  // loop cannot read past the list.
  for (size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(ButtonCreator::levelButtons[k]->localPosition, expected[k]) << "button " << k;
    EXPECT_EQ(ButtonCreator::levelButtons[k]->Parent(), grid.get());
  }
}

TEST_F(ButtonCreatorTest, TheGridGrowsDownToHoldItsLastRowAndALittleRoomBelow) {
  auto* rect = grid->GetComponent<engine::RectTransform>();
  auto screenOf = [&](const GameObject& object) {
    const auto rect = engine_test::LaidOutRect(engine.GetScene(), &object);
    if (!rect) ADD_FAILURE() << object.Path() << " is not laid out";
    return rect.value_or(engine::Rect{});
  };
  // Nine levels fit the 1920 of the canvas; sixty reach 1824 - 14 x 260 = -1816 with their last
  // row, far below its bottom at -960.
  engine::Rect firstOfNine, gridOfNine;
  for (int levels : {9, 60}) {
    SCOPED_TRACE(std::to_string(levels) + " levels");
    for (int level = 1; level <= levels; ++level) content.Level(std::to_string(level));
    rect->Stretch();
    Build();
    const engine::Rect first = screenOf(*ButtonCreator::levelButtons.front());
    const engine::Rect last = screenOf(*ButtonCreator::levelButtons.back());
    const engine::Rect whole = screenOf(*grid);
    if (levels == 9) {
      firstOfNine = first, gridOfNine = whole;
      EXPECT_EQ(whole, (engine::Rect{0, 0, 1080, 1920})) << "room enough: the grid keeps its size";
    } else {
      EXPECT_EQ(first, firstOfNine) << "the first row stays where it was";
      EXPECT_EQ(whole.yMax(), gridOfNine.yMax()) << "and so does the top edge";
      EXPECT_FLOAT_EQ(last.yMin() - whole.yMin(), 40) << "room under the last row";
      EXPECT_FLOAT_EQ(first.yMin() - last.yMin(), 14 * 260);
    }
    for (const auto& child : std::vector<GameObjectPtr>(grid->Children())) engine.GetScene().DestroyImmediate(child);
    ButtonCreator::levelButtons.clear();
  }
}

TEST_F(ButtonCreatorTest, ANewLevelIsStoredClosedAndEveryStoredLevelTakesTheShippedText) {
  content.Level("1", "first");
  content.Level("2", "second");
  auto kept = Stored(1, true);
  kept->SetRecord(70);
  // Building replaces the text of a stored game but keeps the object and its record. Level 2 is
  // not in the progress, so it is added closed and shows the lock, even though level 1 before it
  // is finished.
  Build();
  auto second = Settings::GetMainGame(2);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(second->IsOpen());
  EXPECT_EQ(second->fileText, "second");
  EXPECT_EQ(Settings::GetMainGame(1), kept);
  EXPECT_EQ(kept->fileText, "first");
  EXPECT_EQ(kept->Record(), 70);
  EXPECT_EQ(Icon(ButtonCreator::GetLevelButton(1)), "Buttons/Levels/lvl_3_yellow");
  EXPECT_EQ(Icon(ButtonCreator::GetLevelButton(2)), "Buttons/Levels/lvl_lock_red");
}

TEST_F(ButtonCreatorTest, ALevelIsLockedWhileTheOneBeforeIsNotFinished) {
  for (int level = 1; level <= 5; ++level) content.Level(std::to_string(level));
  Stored(1, true);
  Stored(2, true);
  Stored(3, true);
  Stored(4, false);
  Build();
  const GameColors& colors = Settings::GetColors();
  const bool playable[] = {true, true, true, true, false};
  for (int level = 1; level <= 5; ++level) {
    Button* button = ButtonCreator::GetLevelButton(level);
    ASSERT_NE(button, nullptr) << level;
    EXPECT_EQ(button->interactable, playable[level - 1]) << level;
    // A locked level still shows its number: small and light, in the band under the lock.
    const engine::Text* label = button->gameObject()->GetChild(0)->GetComponent<engine::Text>();
    const auto* place = label->gameObject()->GetComponent<engine::RectTransform>();
    if (playable[level - 1]) {
      EXPECT_EQ(label->color, colors.blockColorShowed) << level;
      EXPECT_EQ(label->fontSize, 80) << level;
    } else {
      EXPECT_GE(label->color.a, 0.8f) << level;
      EXPECT_GE(label->color.r, 0.9f) << "light on the red lock " << level;
      EXPECT_LT(label->fontSize, 80) << level;
      EXPECT_LE(place->anchorMax.y, 0.3f) << "under the lock " << level;
    }
  }
  // Winning level 4 opens level 5 with its number back on its face.
  Settings::GetMainGame(4)->SetFinished(true);
  ButtonCreator::UpdateLevelButton(4);
  const engine::Text* fifth = ButtonCreator::GetLevelButton(5)->gameObject()->GetChild(0)->GetComponent<engine::Text>();
  EXPECT_EQ(fifth->color, colors.blockColorShowed);
  EXPECT_EQ(fifth->fontSize, 80);
}

TEST_F(ButtonCreatorTest, LevelOneIsAlwaysPlayable) {
  content.Level("1");
  content.Level("2");
  // Without the exception for level 1, this game would lock it by the rule of the level before.
  Settings::SetMainGame(std::make_shared<Game>(GameTypes::Main, 0, false));  // an unfinished game before it
  Stored(1, false);
  Build();
  EXPECT_TRUE(ButtonCreator::GetLevelButton(1)->interactable);
  EXPECT_EQ(LabelColor(ButtonCreator::GetLevelButton(1)), Settings::GetColors().blockColorShowed);
  EXPECT_FALSE(ButtonCreator::GetLevelButton(2)->interactable);
}

TEST_F(ButtonCreatorTest, AFileNotNamedByANumberIsLeftOutAndTheGridClosesUp) {
  for (const char* name : {"1", "2", "2a", "3"}) content.Level(name);
  Build();
  EXPECT_EQ(Labels(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(Log::Contains("\"2a\" is not named by a level number; it is left out", Log::Level::Error));
  // Level 3 moves up to the third place, two steps of 260 from the first. In the natural order
  // "2a" comes before it and would have left a gap there.
  EXPECT_EQ(ButtonCreator::levelButtons[2]->localPosition, ButtonCreator::levelButtons[0]->localPosition +
                                                               engine::Vector3(2 * 260, 0, 0));
  EXPECT_NE(Settings::GetMainGame(3), nullptr);
}

TEST_F(ButtonCreatorTest, AGridWithoutItsTemplateLeavesNoButtonsAndLogs) {
  content.Level("1");
  // A missing template ends in a logged error and an empty list here, while the avatar strip's
  // builder throws for the same cause.
  ButtonCreator::LoadMainLevelButtons("Prefabs/Missing", mainMenu.get());
  EXPECT_TRUE(ButtonCreator::levelButtons.empty());
  EXPECT_TRUE(Log::Contains("Prefabs/Missing", Log::Level::Error));
}

TEST_F(ButtonCreatorTest, GetLevelButtonOfALevelWithoutAButtonIsNull) {
  content.Level("1");
  // With level 2 absent, the button of level 3 is second in the list, so the lookup has to go by
  // level number and not by position.
  content.Level("3");
  Build();
  EXPECT_NE(ButtonCreator::GetLevelButton(3), nullptr);
  EXPECT_EQ(ButtonCreator::GetLevelButton(2), nullptr);
  EXPECT_EQ(ButtonCreator::GetLevelButton(4), nullptr);
}

TEST_F(ButtonCreatorTest, AWonLevelOpensTheNextButtonAndTheLastStopsThere) {
  for (const char* name : {"1", "2", "3"}) content.Level(name);
  Build();
  // Both pointers are read again after the updates below, which therefore have to change the
  // buttons in place and not make new ones.
  Button* second = ButtonCreator::GetLevelButton(2);
  Button* third = ButtonCreator::GetLevelButton(3);
  ASSERT_FALSE(second->interactable);

  // Level 2 lost: it stays as it was, and so does level 3.
  Settings::GetMainGame(2)->SetIsOpen(true);
  // The game is open but not finished, so the update must not reach the next level.
  ButtonCreator::UpdateLevelButton(2);
  EXPECT_FALSE(third->interactable);
  EXPECT_EQ(Icon(third), "Buttons/Levels/lvl_lock_red");
  EXPECT_FALSE(Settings::GetMainGame(3)->IsOpen());

  auto first = Settings::GetMainGame(1);
  first->SetRecord(10);  // never loaded from a text: any score is worth three stars
  first->SetFinished(true);
  // The finished level gets its own stars, and the button after it becomes playable with the icon
  // for no stars yet.
  ButtonCreator::UpdateLevelButton(1);
  EXPECT_EQ(Icon(ButtonCreator::GetLevelButton(1)), "Buttons/Levels/lvl_3_yellow");
  EXPECT_TRUE(second->interactable);
  EXPECT_EQ(LabelColor(second), (engine::Color{0, 0, 0, 1}));
  EXPECT_EQ(Icon(second), "Buttons/Levels/lvl_0_yellow");

  auto last = Settings::GetMainGame(3);
  last->SetIsOpen(true);
  last->SetRecord(5);
  last->SetFinished(true);
  // There is no level 4 to open. The update still has to refresh the third button, without adding
  // a button or a stored game beyond the end and without logging an error.
  ButtonCreator::UpdateLevelButton(3);
  EXPECT_EQ(Icon(third), "Buttons/Levels/lvl_3_yellow");
  EXPECT_EQ(ButtonCreator::GetLevelButton(4), nullptr);
  EXPECT_EQ(Settings::GetMainGame(4), nullptr);
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(ButtonCreatorTest, CreateButtonFillsTheFirstLabelAndWiresTheClick) {
  int clicks = 0;
  auto sprite = engine::Sprite::Load("Buttons/Levels/lvl_1_yellow");
  auto button = ButtonCreator::CreateButton("Prefabs/LevelButton", grid.get(), {12, -34, 0}, "77", [&] { ++clicks; }, sprite);
  EXPECT_EQ(button->Parent(), grid.get());
  EXPECT_EQ(button->localPosition, (engine::Vector3{12, -34, 0}));
  EXPECT_EQ(Label(button), "77");
  EXPECT_EQ(button->GetComponent<engine::Image>()->sprite, sprite);
  button->GetComponent<Button>()->Click();
  // Exactly one: the handler is connected once and is not called while the button is being made.
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonCreatorTest, CreateButtonRefusesATemplateWithoutImageOrButton) {
  // This template has an Image but no Button, and the other path has no file at all. Both have to
  // throw and leave nothing behind under the parent, which the child count after the loop checks.
  content.Write("Prefabs/Plain.json", R"({"name": "Plain", "components": [{"type": "Image"}]})");
  for (const char* path : {"Prefabs/Plain", "Prefabs/Missing"}) {
    EXPECT_THROW(ButtonCreator::CreateButton(path, grid.get(), {}, "1", [] {}, nullptr), std::runtime_error) << path;
  }
  EXPECT_EQ(grid->ChildCount(), 0);
}

TEST_F(ButtonCreatorTest, AvatarStripGrowsWithEveryPictureAndAClickChoosesIt) {
  for (int i = 1; i <= 12; ++i) content.Avatar("pet" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  const engine::Vector2 before = stripRect->offsetMax;
  Settings::GetProgress().userAvatarName = "pet03";
  const std::string saved = store->GetString(Settings::kSaveKey).value_or("");
  ButtonCreator::LoadAvatarButtons("Prefabs/AvatarButton", iconButton, logoImage);
  // Which avatars wear the ring that marks the player's own.
  auto marked = [&] {
    std::vector<int> at;
    for (int i = 0; i < strip->ChildCount(); ++i)
      if (GameObject* mark = strip->GetChild(i)->FindChild("Chosen"); mark && mark->activeSelf()) at.push_back(i);
    return at;
  };

  ASSERT_EQ(strip->ChildCount(), 12);
  EXPECT_EQ(marked(), std::vector<int>{2}) << "the record's avatar is marked";
  EXPECT_EQ(strip->GetChild(0)->localPosition, (engine::Vector3{-390, 0, 0}));
  EXPECT_EQ(strip->GetChild(11)->localPosition, (engine::Vector3{1480, 0, 0}));
  EXPECT_EQ(stripRect->offsetMax.x - before.x, 3600);
  EXPECT_EQ(stripRect->offsetMax.y, before.y);
  EXPECT_EQ(strip->GetChild(4)->GetComponent<engine::Image>()->sprite->name(), "pet05");

  strip->GetChild(4)->GetComponent<Button>()->Click();
  EXPECT_EQ(Settings::GetProgress().userAvatarName, "pet05");
  EXPECT_EQ(iconImage->sprite->path(), "Avatars/png/pet05");
  EXPECT_EQ(logoImage->sprite->path(), "Avatars/png/pet05");
  EXPECT_EQ(marked(), std::vector<int>{4}) << "the mark moves to the chosen one";
  EXPECT_EQ(store->GetString(Settings::kSaveKey).value_or(""), saved);  // chosen, not saved yet
}

TEST_F(ButtonCreatorTest, ABrokenAvatarPictureIsLeftOutOfTheStrip) {
  content.Avatar("a1");
  // Two ways to be broken: an empty file, and content that does not match its extension. The good
  // "a4" comes after both, to show that the builder carries on.
  content.Write("Avatars/png/a2.svg", "");
  content.Write("Avatars/png/a3.png", "<svg>not a png</svg>");
  content.Avatar("a4");
  const engine::Vector2 before = stripRect->offsetMax;
  ButtonCreator::LoadAvatarButtons("Prefabs/AvatarButton", iconButton, logoImage);
  ASSERT_EQ(strip->ChildCount(), 2);
  EXPECT_EQ(strip->GetChild(1)->GetComponent<engine::Image>()->sprite->name(), "a4");
  EXPECT_EQ(strip->GetChild(1)->localPosition, (engine::Vector3{-390 + 170, 0, 0}));
  // Just the two pictures shown are counted, 2 x 300 = 600, and "a4" takes the second place with
  // no gap for the broken ones.
  EXPECT_EQ(stripRect->offsetMax.x - before.x, 600);
  EXPECT_TRUE(Log::Contains("Avatar \"a2\" is not a picture that can be shown", Log::Level::Error));
  EXPECT_TRUE(Log::Contains("Avatar \"a3\" is not a picture that can be shown", Log::Level::Error));
}

TEST_F(ButtonCreatorTest, AStripWithoutItsTemplateMakesNoButtons) {
  content.Avatar("a1");
  EXPECT_THROW(ButtonCreator::LoadAvatarButtons("Prefabs/Missing", iconButton, logoImage), std::runtime_error);
  EXPECT_EQ(strip->ChildCount(), 0);
}

TEST_F(ButtonCreatorTest, AvatarStripNeedsTheSlider) {
  // To the builder an inactive slider is as good as none, so switching it off is enough to make
  // the call throw.
  GameObject::Find("UserImagesSlider")->SetActive(false);
  EXPECT_THROW(ButtonCreator::LoadAvatarButtons("Prefabs/AvatarButton", iconButton, logoImage), std::runtime_error);
}

// Level 3 is not shipped (a file lost, or one dropped from a later version).
TEST_F(ButtonCreatorTest, AMissingLevelIsLoggedAndSkippedNeverALockedWall) {
  for (const char* name : {"1", "2", "4", "5"}) content.Level(name);
  Stored(1, true);
  Stored(2, true);
  Stored(3, false);  // kept from when level 3 was shipped
  Build();
  EXPECT_EQ(Labels(), (std::vector<std::string>{"1", "2", "4", "5"}));
  EXPECT_TRUE(Log::Contains("no level 3 is shipped; level 4 opens when level 2 is won", Log::Level::Warning));
  Button* fourth = ButtonCreator::GetLevelButton(4);
  EXPECT_TRUE(fourth->interactable) << "the unfinished level 3 of the record locks level 4";
  EXPECT_EQ(Icon(fourth), "Buttons/Levels/lvl_0_yellow");
  EXPECT_FALSE(ButtonCreator::GetLevelButton(5)->interactable);
  EXPECT_EQ(ButtonCreator::GetNextLevelButton(2), fourth);

  // Level 4 won: level 5 opens.
  auto game = Settings::GetMainGame(4);
  game->SetRecord(10);
  game->SetFinished(true);
  ButtonCreator::UpdateLevelButton(4);
  EXPECT_TRUE(ButtonCreator::GetLevelButton(5)->interactable);
  EXPECT_TRUE(Settings::GetMainGame(5)->IsOpen());
}

TEST_F(ButtonCreatorTest, WinningTheLevelBeforeAGapOpensTheLevelAfterIt) {
  for (const char* name : {"1", "2", "4"}) content.Level(name);
  Build();
  Button* fourth = ButtonCreator::GetLevelButton(4);
  EXPECT_FALSE(fourth->interactable);
  Settings::GetMainGame(1)->SetFinished(true);
  ButtonCreator::UpdateLevelButton(1);
  auto second = Settings::GetMainGame(2);
  second->SetRecord(10);
  second->SetFinished(true);
  ButtonCreator::UpdateLevelButton(2);
  EXPECT_TRUE(fourth->interactable);
  EXPECT_TRUE(Settings::GetMainGame(4)->IsOpen());
  EXPECT_EQ(Icon(fourth), "Buttons/Levels/lvl_0_yellow");
}
