// The leaderboard screen in the shipped menu: the rebuild routine, its rows and their layout,
// the category buttons and the face of an empty board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"
#include "online/FireBaseIntegration.h"
#include "online/RatingTabs.h"
#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "platform/services/DataSnapshot.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "tests/menus/MenuSceneFixture.h"
#include "tests/support/LaidOut.h"

namespace {

using engine::GameObject;
using engine::Log;
using engine::Text;
using nlohmann::json;

constexpr const char* kPanel = "BallGame/RatingPanel";
constexpr const char* kTable = "BallGame/RatingPanel/Main/Board/RatingContent";
constexpr const char* kFace = "BallGame/RatingPanel/Main/Board/EmptyState";
// Names of pictures under Avatars/png/. Players() deals them out in turn, so player 5 has the same
// one as player 0.
const char* const kAvatars[] = {"001-pandaBear", "002-fox", "003-owl", "004-cat", "005-penguin"};

// The parts of a record these tests vary. Two categories are enough to tell by the row order which
// one was built.
struct Player {
  std::string name;
  std::string avatar;
  int stars = 0;
  int clasic = 0;
};

class RatingScreenTest : public MenuSceneTest {
 protected:
  RatingScreenTest() { FireBaseIntegration::SetSnapshot(nullptr); }
  ~RatingScreenTest() override {
    FireBaseIntegration::SetSnapshot(nullptr);
    // This directory is static and one test points it elsewhere; without the reset, later tests
    // would look for their rows there.
    ButtonCreator::prefabDir = "Prefabs/RatingItem";
  }

  // The menu started and the leaderboard opened, as its button opens it.
  void Open() {
    Load();
    At(kPanel)->SetActive(true);
    // Drops whatever loading and opening logged, so that later checks for errors concern the board
    // alone.
    Log::Clear();
  }

  static void Database(const std::vector<Player>& players) {
    std::vector<engine::DataSnapshot::Child> children;
    for (size_t i = 0; i < players.size(); ++i) {
      const Player& p = players[i];
      const json record = {{"name", p.name},
                           {"userAvatarName", p.avatar},
                           {"stars", p.stars},
                           {"clasic", {{"type", 4}, {"level", 1}, {"record", p.clasic}}}};
      // The child's key is its index, so the order of the vector is the database order that
      // decides ties.
      children.push_back({std::to_string(i), record.dump()});
    }
    FireBaseIntegration::SetSnapshot(std::make_shared<const engine::DataSnapshot>(std::move(children)));
  }
  // `n` players: child i has 10 + i stars, so that the ranking lists them from the last child on,
  // and its Classic record falls with i.
  static std::vector<Player> Players(int n) {
    // Players(3) gives stars 10, 11, 12 and Classic 1000, 999, 998: "stars" lists P2, P1, P0 and
    // "clasic" lists P0, P1, P2.
    std::vector<Player> players;
    for (int i = 0; i < n; ++i)
      players.push_back({"P" + std::to_string(i), kAvatars[i % 5], 10 + i, 1000 - i});
    return players;
  }

  void Press(const std::string& type) { Menu()->StartRoutine("RatingCorutine", Menu()->RatingCorutine(type)); }
  // A finger on the category's tab (in the order of RankedRecords::kCategories), lifted: the
  // frame of the lift has run, the rebuild waits for the next.
  void TapTab(size_t index) {
    const auto tabs = At("BallGame/RatingPanel/Main/Slider")->GetComponentsInChildren<engine::Button>();
    ASSERT_LT(index, tabs.size());
    const auto rect = engine_test::LaidOutRect(engine.GetScene(), tabs[index]->gameObject());
    ASSERT_TRUE(rect);
    Tap(rect->center().x, 1920 - rect->center().y);
  }
  // Long enough for the rebuild's wait, and for the removed rows to be gone.
  void Settle() { Frames(4); }

  GameObject* Table() { return At(kTable); }
  engine::RectTransform* TableRect() { return Table()->GetComponent<engine::RectTransform>(); }
  // Removed rows remain among the table's children until the frame ends; skipping the destroyed
  // ones counts what is really on the board.
  std::vector<GameObject*> Rows() {
    std::vector<GameObject*> rows;
    for (const auto& child : Table()->Children())
      if (!child->IsDestroyed()) rows.push_back(child.get());
    return rows;
  }
  // The children of a row are, by index, 0 the place, 1 the avatar, 2 the name and 3 the value. A
  // change of that order in the row templates breaks these tests.
  static std::string Label(GameObject* row, int child) { return row->GetChild(child)->GetComponent<Text>()->text; }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (GameObject* row : Rows()) names.push_back(Label(row, 2));
    return names;
  }
  std::vector<std::string> Values() {
    std::vector<std::string> values;
    for (GameObject* row : Rows()) values.push_back(Label(row, 3));
    return values;
  }
  static std::vector<std::string> Expected(std::initializer_list<int> children) {
    std::vector<std::string> names;
    for (int i : children) names.push_back("P" + std::to_string(i));
    return names;
  }

  // Where the layout puts an object, in screen pixels from the bottom left.
  engine::Rect OnScreen(const GameObject* object) {
    if (auto rect = engine_test::LaidOutRect(engine.GetScene(), object)) return *rect;
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
    // the test goes on with an empty rectangle.
    ADD_FAILURE() << object->name << " is not laid out";
    return {};
  }
};

TEST_F(RatingScreenTest, ThreeOrFewerPlayersGetOnlyThePlaceTemplatesAsTheyAre) {
  // Zero is included: no players must give no rows, and no error either.
  for (int n = 0; n <= 3; ++n) {
    SCOPED_TRACE(n);
    Database(Players(n));
    Open();
    Press("stars");
    Settle();
    const auto rows = Rows();
    ASSERT_EQ(static_cast<int>(rows.size()), n);
    for (int place = 1; place <= n; ++place) {
      // The first three places each have a template of their own, with the place number at the end
      // of its name. Its medal and place text must reach the row unchanged.
      const auto prefab = engine::Resources::LoadTemplate("Prefabs/RatingItem" + std::to_string(place));
      ASSERT_TRUE(prefab);
      GameObject* shown = rows[place - 1]->GetChild(0);
      EXPECT_EQ(shown->GetComponent<Text>()->text, prefab->GetChild(0)->GetComponent<Text>()->text);
      ASSERT_TRUE(shown->GetComponent<engine::Image>());
      EXPECT_EQ(shown->GetComponent<engine::Image>()->sprite, prefab->GetChild(0)->GetComponent<engine::Image>()->sprite)
          << "the medal of place " << place;
    }
    EXPECT_FALSE(Log::HasErrors());
  }
}

TEST_F(RatingScreenTest, TenPlayersShowTheirPlacesFromFourOnAndTheirEntriesInRankingOrder) {
  Database(Players(10));
  Open();
  Press("stars");
  Settle();
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 10u);
  // Place 4 is rows[3]. From here on the number is written into the row, not taken over from a
  // template.
  for (int place = 4; place <= 10; ++place) EXPECT_EQ(Label(rows[place - 1], 0), std::to_string(place));
  EXPECT_EQ(Names(), Expected({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(Values(), (std::vector<std::string>{"19", "18", "17", "16", "15", "14", "13", "12", "11", "10"}));
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto* avatar = rows[i]->GetChild(1)->GetComponent<engine::Image>();
    ASSERT_TRUE(avatar->sprite) << i;
    // Row i shows player 9 - i, so the first row has P9 with avatar 9 % 5 = 4, the penguin. This
    // catches a picture that lands in the wrong row.
    EXPECT_EQ(avatar->sprite->path(), std::string("Avatars/png/") + kAvatars[(9 - i) % 5]);
  }
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(RatingScreenTest, RowsLieOneUnderTheOtherFillingTheTableFromTheTopOfTheView) {
  Database(Players(12));
  Open();
  Press("stars");
  Settle();
  // Scrolled away, then built again: a new ranking shows from its first place.
  At("BallGame/RatingPanel/Main/Board")->GetComponent<engine::ScrollRect>()->ScrollBy({0, 700});
  Press("clasic");
  Settle();

  const engine::Rect view = OnScreen(At("BallGame/RatingPanel/Main/Board"));
  const engine::Rect table = OnScreen(Table());
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 12u);
  // Screen y grows upwards, so yMax is the top edge. The table's top meets the view's again
  // although it had been scrolled by 700.
  EXPECT_NEAR(table.yMax(), view.yMax(), 0.01f);
  // The table is as tall as its rows together: 12 rows of 150 make 1800.
  EXPECT_NEAR(table.height, 12 * 150, 0.01f);
  for (size_t i = 0; i < rows.size(); ++i) {
    const engine::Rect row = OnScreen(rows[i]);
    // Each row's top lies 150 below the one before: row 0 at the table's top, row 11 at 1650 under
    // it.
    EXPECT_NEAR(row.yMax(), table.yMax() - 150.0f * i, 0.05f) << i;
    EXPECT_NEAR(row.height, 150, 0.01f) << i;
    EXPECT_NEAR(row.x, table.x, 0.01f) << i;
    EXPECT_NEAR(row.width, table.width, 0.01f) << i;
  }
}

TEST_F(RatingScreenTest, ALongBoardHasRowsOnlyAroundTheViewAndScrollsThroughEveryPlace) {
  constexpr int kPlayers = 1000;
  Database(Players(kPlayers));
  Open();
  Press("stars");
  Settle();
  engine::ScrollRect* scroll = At("BallGame/RatingPanel/Main/Board")->GetComponent<engine::ScrollRect>();
  const engine::Rect view = OnScreen(At("BallGame/RatingPanel/Main/Board"));
  const int screen = static_cast<int>(std::ceil(view.height / 150));
  EXPECT_NEAR(OnScreen(Table()).height, kPlayers * 150, 1) << "the table is as tall as every place";

  // The place a row shows, read back from what it shows: the name of the player at that place.
  auto placeOf = [&](GameObject* row) { return kPlayers - std::stoi(Label(row, 2).substr(1)); };
  // Scrolled so that `top` (from 1) is the first place in view: exactly the places of the view
  // and a screen on each side have rows, each in its place with its own entry.
  auto check = [&](int top) {
    SCOPED_TRACE(top);
    std::vector<int> places;
    const engine::Rect table = OnScreen(Table());
    for (GameObject* row : Rows()) {
      if (!row->activeSelf()) continue;
      const int place = placeOf(row);
      places.push_back(place);
      EXPECT_EQ(Label(row, 3), std::to_string(10 + kPlayers - place));
      if (place > 3) {
        EXPECT_EQ(Label(row, 0), std::to_string(place));
      }
      EXPECT_NEAR(OnScreen(row).yMax(), table.yMax() - 150.0f * (place - 1), 0.5f) << place;
    }
    std::sort(places.begin(), places.end());
    const int first = std::max(1, top - screen);
    const int last = std::min(kPlayers, top + 2 * screen - 1);
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places.front(), first);
    EXPECT_EQ(places.back(), last);
    EXPECT_EQ(static_cast<int>(places.size()), last - first + 1) << "one row per place, none missing";
  };
  check(1);
  for (int top : {400, 41, 1, kPlayers - screen + 1}) {
    scroll->SetNormalizedPosition({0, 1});
    scroll->ScrollBy({0, 150.0f * static_cast<float>(top - 1)});
    Frames(1);
    check(top);
  }
  EXPECT_LE(static_cast<int>(Rows().size()), 4 * screen) << "rows are reused, not made anew for every place";
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(RatingScreenTest, TheSameCategoryTwiceGivesTheSameRowsAndTheSameTable) {
  Database(Players(6));
  Open();
  // The lower edge before there are any rows. The table grows downwards, so each row takes 150 off
  // this value and six take 900.
  const float empty = TableRect()->offsetMin.y;
  Press("clasic");
  Settle();
  const auto names = Names();
  const auto values = Values();
  const float built = TableRect()->offsetMin.y;
  EXPECT_FLOAT_EQ(built, empty - 6 * 150);
  EXPECT_EQ(names, Expected({0, 1, 2, 3, 4, 5}));

  Press("clasic");
  Settle();
  EXPECT_EQ(Rows().size(), 6u);
  EXPECT_EQ(Names(), names);
  EXPECT_EQ(Values(), values);
  // The rebuild must give back the height of the old rows before adding the new ones; otherwise
  // the edge would now lie 1800 below the empty table's, not 900.
  EXPECT_FLOAT_EQ(TableRect()->offsetMin.y, built);
}

// The rebuild waits for the next frame: of two presses before it, the one that rebuilds first
// stops the other, and the table is built once.
TEST_F(RatingScreenTest, OfTwoPressesBeforeTheRebuildOneBuildsTheTableOnce) {
  Database(Players(5));
  Open();
  const float empty = TableRect()->offsetMin.y;
  Press("stars");
  Press("clasic");
  Settle();
  const std::vector<std::string> shown = Names();
  EXPECT_TRUE(shown == Expected({4, 3, 2, 1, 0}) || shown == Expected({0, 1, 2, 3, 4})) << ::testing::PrintToString(shown);
  Frames(30);
  EXPECT_EQ(Names(), shown) << "the other press must not build later";
  EXPECT_FLOAT_EQ(TableRect()->offsetMin.y, empty - 5 * 150);
  EXPECT_EQ(engine.GetScene().RunningRoutines(Menu()), 0);
}

TEST_F(RatingScreenTest, TwoPressesInOneFrameShrinkTheTableOnceForItsRows) {
  // Removed rows stay children until the frame ends; the second press must not count them again.
  Database(Players(4));
  Open();
  const float empty = TableRect()->offsetMin.y;
  Press("stars");
  Settle();
  // Both presses come before a frame passes, with four rows still attached to the table. The first
  // one wins here too, so the rows follow "clasic".
  Press("clasic");
  Press("stars");
  Settle();
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(Names(), Expected({0, 1, 2, 3}));
  // Four rows take 600. Giving back the height of the removed rows twice would leave the edge 600
  // too high.
  EXPECT_FLOAT_EQ(TableRect()->offsetMin.y, empty - 4 * 150);
}

TEST_F(RatingScreenTest, AnEmptyBoardShowsItsFaceAndSaysWhy) {
  Open();
  const float empty = TableRect()->offsetMin.y;
  Text* message = At(std::string(kFace) + "/Message")->GetComponent<Text>();
  Press("mainGame");
  Settle();
  EXPECT_TRUE(Rows().empty());
  EXPECT_FLOAT_EQ(TableRect()->offsetMin.y, empty);
  EXPECT_TRUE(At(kFace)->activeSelf());
  const std::string offline = message->text;

  Database({});
  Press("mainGame");
  Settle();
  EXPECT_TRUE(At(kFace)->activeSelf());
  EXPECT_NE(message->text, offline) << "no players is not the same as no connection";

  Database(Players(2));
  Press("mainGame");
  Settle();
  EXPECT_FALSE(At(kFace)->activeSelf());
  // In the frame of a tap the table is emptied and waits for its rebuild, but the board is not.
  TapTab(1);
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(At(kFace)->activeSelf());
  Settle();
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(RatingScreenTest, AnAvatarWithoutAPictureLeavesTheImageEmptyAndTheRestFilled) {
  // One name that matches no picture and one with path parts that lead out of the avatar folder.
  // Both are treated as having no picture.
  Database({{"Ann", "no-such-avatar", 5, 0}, {"Bob", "../../Scenes/Main", 3, 0}});
  Open();
  Press("stars");
  Settle();
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  for (GameObject* row : rows) {
    const auto* avatar = row->GetChild(1)->GetComponent<engine::Image>();
    EXPECT_EQ(avatar->sprite, nullptr);
    // An Image without a sprite would still draw as a plain rectangle, so the component has to be
    // switched off as well.
    EXPECT_FALSE(avatar->enabled()) << "no blank square in its place";
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(Values(), (std::vector<std::string>{"5", "3"}));
  EXPECT_TRUE(Log::Contains("no-such-avatar", Log::Level::Error));
}

TEST_F(RatingScreenTest, OtherPlayersLongNamesAndNumbersStayInTheirColumns) {
  // A name too wide for any column, with a line break in it, and the largest 32-bit value, ten
  // digits long.
  Database({{std::string(300, 'W') + "\nsecond line", "002-fox", 2147483647, 0}});
  Open();
  Press("stars");
  Settle();
  ASSERT_EQ(Rows().size(), 1u);
  const std::string name = Label(Rows()[0], 2);
  // The size is in bytes and includes the ellipsis.
  EXPECT_LT(name.size(), 40u);
  EXPECT_EQ(name.find('\n'), std::string::npos);
  // The ellipsis is one character but three bytes in UTF-8, hence the last three bytes.
  EXPECT_EQ(name.substr(name.size() - 3), "\u2026");
  const Text* value = Rows()[0]->GetChild(3)->GetComponent<Text>();
  EXPECT_EQ(value->text, "2147483647");
  // The number is never shortened, as the check above shows; smaller type makes it fit instead.
  EXPECT_LT(value->fontSize, 56);
}

TEST_F(RatingScreenTest, TheChosenCategorysButtonIsMarked) {
  Database(Players(3));
  Open();
  auto* tabs = At("BallGame/RatingPanel/Main/Slider")->GetComponent<RatingTabs>();
  ASSERT_TRUE(tabs);
  auto buttons = At("BallGame/RatingPanel/Main/Slider")->GetComponentsInChildren<engine::Button>();
  ASSERT_EQ(buttons.size(), 7u);
  auto marked = [&] {
    std::vector<int> out;
    for (size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i]->gameObject()->GetComponent<engine::Image>()->color == tabs->selectedColor)
        out.push_back(static_cast<int>(i));
    return out;
  };
  Frames(1);
  EXPECT_TRUE(marked().empty());
  Press("survive");
  Settle();
  EXPECT_EQ(marked(), std::vector<int>{3});
  TapTab(6);
  EXPECT_EQ(marked(), std::vector<int>{3}) << "until the table is built again";
  Settle();
  EXPECT_EQ(marked(), std::vector<int>{6});
  Press("mainGame");
  Settle();
  EXPECT_EQ(marked(), std::vector<int>{0});
}

TEST_F(RatingScreenTest, TheSliderHoldsTheSevenCategoryButtonsInTheirOrder) {
  Open();
  GameObject* slider = At("BallGame/RatingPanel/Main/Slider");
  const auto buttons = slider->GetComponentsInChildren<engine::Button>();
  // This order is what the other tests index by: 0 is Levels, 1 Stars, 2 Classic, and so on up to
  // 6.
  const std::vector<std::string> labels = {"Levels", "Stars", "Classic", "Survive", "Gravity", "Forever", "100 Balls"};
  ASSERT_EQ(buttons.size(), labels.size());
  for (size_t i = 0; i < buttons.size(); ++i) {
    GameObject* tab = buttons[i]->gameObject();
    EXPECT_TRUE(tab->activeInHierarchy()) << labels[i];
    EXPECT_EQ(tab->tag, "Button") << labels[i];
    EXPECT_EQ(tab->GetComponentInChildren<Text>()->text, labels[i]);
    const engine::Rect rect = OnScreen(tab);
    // The smaller side is measured, so a tab has to reach 132 pixels in both directions.
    EXPECT_GE(std::min(rect.width, rect.height), 132) << labels[i];
  }
}

TEST_F(RatingScreenTest, AMissingRowTemplateIsLoggedAndLeavesTheTableAsItWas) {
  Database(Players(2));
  Open();
  const float empty = TableRect()->offsetMin.y;
  // No template exists under this name; the fixture's destructor puts the real directory back.
  ButtonCreator::prefabDir = "Prefabs/NoSuchRow";
  Press("stars");
  Settle();
  EXPECT_TRUE(Rows().empty());
  // The table must not grow for rows that could not be made.
  EXPECT_FLOAT_EQ(TableRect()->offsetMin.y, empty);
  // The 1 is the place: the first row already fails to load.
  EXPECT_TRUE(Log::Contains("Prefabs/NoSuchRow1", Log::Level::Error));
}

}  // namespace

// Each category button, as the menu wires it at start-up, ranks by its own category and shows
// the player's own result in that category.
TEST_F(RatingScreenTest, EachCategoryButtonRanksByItsCategoryAndShowsThePlayersResult) {
  Database(Players(4));
  Open();
  const auto buttons = At("BallGame/RatingPanel/Main/Slider")->GetComponentsInChildren<engine::Button>();
  ASSERT_EQ(buttons.size(), 7u);
  // Looks the text up afresh at each call, so it shows the state after the latest click.
  auto record = [&] { return At("BallGame/RatingPanel/Bottom/RecordValue")->GetComponent<Text>()->text; };

  // A real click, unlike Press(), so it also runs the wiring that writes the player's own result
  // at the bottom.
  buttons[1]->Click();  // stars: the last child has the most
  Settle();
  EXPECT_EQ(Names(), Expected({3, 2, 1, 0}));
  EXPECT_EQ(record(), std::to_string(Settings::GetStars()));

  buttons[2]->Click();  // Classic: the first child has the best record
  Settle();
  EXPECT_EQ(Names(), Expected({0, 1, 2, 3}));
  EXPECT_EQ(Values(), (std::vector<std::string>{"1000", "999", "998", "997"}));
  // This comes from the player's saved progress, not from the database, where the best Classic
  // record is 1000.
  EXPECT_EQ(record(), "0") << "the player has no Classic game yet";

  buttons[0]->Click();  // levels: the player's own count of opened levels
  Settle();
  EXPECT_EQ(record(), std::to_string(Settings::GetProgress().mainOpenedGamesCount));
}

// The player among the best: "Your result" shows its place too, made small enough for its column;
// a plain value afterwards has the label's own size again.
TEST_F(RatingScreenTest, YourResultWithAPlaceFitsItsColumn) {
  Database({{"Ann", "002-fox", 1234567, 0}, {"Bob", "003-owl", 12, 0}});
  Open();
  Text* footer = At("BallGame/RatingPanel/Bottom/RecordValue")->GetComponent<Text>();
  const float designed = footer->fontSize;
  const auto buttons = At("BallGame/RatingPanel/Main/Slider")->GetComponentsInChildren<engine::Button>();
  Settings::SetUserKey(0);
  buttons[1]->Click();
  Settle();
  EXPECT_EQ(footer->text, std::to_string(Settings::GetStars())) << "no key: no place";
  EXPECT_FLOAT_EQ(footer->fontSize, designed);

  Database({{"Bob", "003-owl", 12, 0}, {"Ann", "002-fox", 1234567, 0}});
  Settings::SetUserKey(1);
  buttons[1]->Click();
  Settle();
  EXPECT_EQ(footer->text, "1234567  \u00b7  #1");
  const auto rect = engine_test::LaidOutRect(engine.GetScene(), footer->gameObject());
  ASSERT_TRUE(rect);
  EXPECT_LT(footer->fontSize, designed);
  EXPECT_LE(footer->fontSize * 0.7f * static_cast<float>(footer->text.size()), rect->width + 0.5f)
      << "the value and place stay in their column, clear of the caption";

  Settings::SetUserKey(0);
  buttons[1]->Click();
  Settle();
  EXPECT_FLOAT_EQ(footer->fontSize, designed);
}

TEST_F(RatingScreenTest, TheMainMenusButtonOpensTheBoardOnTheLevelsCategory) {
  Database(Players(2));
  // The panel is left closed here, unlike in Open(), because opening it is the button's job.
  Load();
  ButtonAt("BallGame/MainMenuPanel/Bottom/RatingButton")->Click();
  EXPECT_TRUE(At(kPanel)->activeSelf());
  Settle();
  EXPECT_EQ(Rows().size(), 2u);
  // The count of opened levels at the bottom tells that the board was opened on the levels
  // category.
  EXPECT_EQ(At("BallGame/RatingPanel/Bottom/RecordValue")->GetComponent<Text>()->text,
            std::to_string(Settings::GetProgress().mainOpenedGamesCount));
}

TEST_F(RatingScreenTest, FewerThanSevenCategoryButtonsStopTheMenuStartUp) {
  // Loaded by hand instead of through Load(), so that the tab can be switched off before the first
  // frame starts the menu.
  engine::SceneLoader::LoadScene(engine.GetScene(), engine::SceneLoader::Json::parse(kScene), "menu test");
  // An inactive tab is not counted, which leaves 6 of the 7.
  At("BallGame/RatingPanel/Main/Slider/GravityTab")->SetActive(false);
  Frames(1);
  EXPECT_TRUE(Log::Contains("\"RatingPanel/Main/Slider\" has 6 category buttons, not 7", Log::Level::Error));
}
