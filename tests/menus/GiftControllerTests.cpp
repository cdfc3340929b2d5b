// The daily gift panel of the shipped menu: which day opens on which date, what a claim grants,
// and how a badly built panel fails.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "menus/GiftController.h"
#include "menus/ShortDate.h"
#include "platform/core/Calendar.h"
#include "platform/ui/Text.h"
#include "tests/menus/MenuSceneFixture.h"

using engine::Calendar;
using engine::GameObject;
using engine::Log;
namespace chr = std::chrono;

namespace {

constexpr const char* kDays = "BallGame/DailyGiftsPanel/Days/ButtonDay";

chr::year_month_day Ymd(int year, unsigned month, unsigned day) { return chr::year{year} / month / day; }
Settings::DateTime Midnight(chr::year_month_day day) { return chr::sys_days{day}; }

}  // namespace

class GiftControllerTest : public MenuSceneTest {
 protected:
  ~GiftControllerTest() override { Calendar::SetToday(std::nullopt); }

  // The record on the device before the game starts: its last claim and its current gift day.
  void StoreGifts(std::optional<chr::year_month_day> lastClaim, int day, int crystals = 0) {
    Settings::LoadProggress();
    if (lastClaim) Settings::SetDate(Midnight(*lastClaim));
    Settings::GetProgress().giftDay = day;
    Settings::AddCrystals(crystals);
    Settings::SaveSettings();
    Settings::UseStore(store);
    Log::Clear();
  }
  void StartOn(chr::year_month_day today) {
    Calendar::SetToday(today);
    Load();
  }

  engine::Button* Day(int number) { return ButtonAt(kDays + std::to_string(number)); }
  // The numbers of the day buttons that can be pressed.
  std::vector<int> OpenDays() {
    std::vector<int> open;
    for (int k = 1; k <= GiftController::kDays; ++k)
      if (Day(k)->interactable) open.push_back(k);
    return open;
  }
  bool Claimed(int number) { return At(kDays + std::to_string(number) + "/Claimed")->activeSelf(); }
  nlohmann::json SavedRecord() const { return nlohmann::json::parse(Saved()); }
};

TEST_F(GiftControllerTest, AFirstRunOpensDayOneAndTheMenuOpensOnTheGiftPanel) {
  StartOn(Ymd(2026, 12, 24));

  EXPECT_EQ(OpenDays(), std::vector<int>{1});
  EXPECT_TRUE(ButtonActions::activeGift);
  EXPECT_TRUE(At("BallGame/DailyGiftsPanel")->activeSelf());
  EXPECT_FALSE(At("BallGame/StorePanel")->activeSelf());
  EXPECT_EQ(At("BallGame/DailyGiftsPanel/Info/LastLoad")->GetComponent<engine::Text>()->text,
            "Last Load: never");
  for (int k = 1; k <= GiftController::kDays; ++k) EXPECT_FALSE(Claimed(k)) << k;
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(GiftControllerTest, TappingTheOpenDayGrantsItsGiftOnceAndOnlyTheSaveButtonStoresIt) {
  StartOn(Ymd(2026, 12, 24));
  // Day 1's card: the first of three columns of 312 px from x 48, the first row from y 460.
  Tap(204, 640);
  Tap(204, 640);

  const SavedProgress& progress = Settings::GetProgress();
  EXPECT_EQ(progress.damageAllBooster, 1);
  EXPECT_EQ(Settings::GetDay(), 1);
  EXPECT_EQ(progress.jsonDate, "24.12.2026");
  EXPECT_TRUE(OpenDays().empty());
  EXPECT_TRUE(Claimed(1));
  EXPECT_FALSE(Claimed(2));
  // The claim is the player's once it is saved; until then the device holds the record before it.
  EXPECT_EQ(SavedRecord().at("damageAllBooster"), 0);

  ButtonAt("BallGame/DailyGiftsPanel/SaveButton")->Click();
  EXPECT_EQ(SavedRecord().at("damageAllBooster"), 1);
  EXPECT_EQ(SavedRecord().at("giftDay"), 1);
  EXPECT_EQ(SavedRecord().at("jsonDate"), "24.12.2026");
  EXPECT_FALSE(At("BallGame/DailyGiftsPanel")->activeSelf());
}

TEST_F(GiftControllerTest, ClaimingDaySevenAddsAHundredCrystalsAndStartsTheWeekAgain) {
  StoreGifts(Ymd(2026, 3, 5), 6, 20);
  StartOn(Ymd(2026, 3, 9));
  ASSERT_EQ(OpenDays(), std::vector<int>{7});

  Day(7)->Click();
  EXPECT_EQ(Settings::GetCrystals(), 120);
  EXPECT_EQ(Settings::GetDay(), 0);
  EXPECT_TRUE(OpenDays().empty());
  // The day advance refreshes the menu's counter.
  EXPECT_EQ(At("BallGame/MainMenuPanel/Header/CrystalText")->GetComponent<engine::Text>()->text, "120");
  EXPECT_TRUE(ButtonActions::activeGift) << "the flag is only read at start-up and stays as it was";
}

TEST_F(GiftControllerTest, AButtonGrantsWhatItsNameSaysNotWhereItStands) {
  StoreGifts(Ymd(2026, 3, 5), 1);
  StartOn(Ymd(2026, 3, 9));
  ASSERT_EQ(OpenDays(), std::vector<int>{2});
  GameObject* second = At(std::string(kDays) + "2");

  second->name = "ButtonDay";
  second->GetComponent<engine::Button>()->Click();
  const SavedProgress& progress = Settings::GetProgress();
  EXPECT_EQ(progress.crystals + progress.damageAllBooster + progress.addBallsBooster + progress.deleteLineBooster, 0)
      << "an unknown name grants nothing";
  EXPECT_EQ(progress.jsonDate, "09.03.2026");
  EXPECT_EQ(Settings::GetDay(), 2);

  second->name = "ButtonDay7";
  second->GetComponent<engine::Button>()->Click();
  EXPECT_EQ(progress.crystals, 100);
  EXPECT_EQ(Settings::GetDay(), 3);
}

TEST_F(GiftControllerTest, ADayAlreadyClaimedThisWeekWearsItsMark) {
  StoreGifts(Ymd(2026, 3, 5), 3);
  StartOn(Ymd(2026, 3, 6));
  for (int k = 1; k <= GiftController::kDays; ++k) EXPECT_EQ(Claimed(k), k <= 3) << k;
  EXPECT_EQ(At("BallGame/DailyGiftsPanel/Info/LastLoad")->GetComponent<engine::Text>()->text,
            "Last Load: " + ShortDate(Midnight(Ymd(2026, 3, 5))));
}

// Whether the current day opens: two or more days by the calendar since the last claim, across
// month and year ends and leap days.
struct GiftDate {
  const char* why;
  chr::year_month_day lastClaim, today;
  bool open;
};

class GiftDateTest : public GiftControllerTest, public ::testing::WithParamInterface<GiftDate> {};

TEST_P(GiftDateTest, OpensTheCurrentDayTwoCalendarDaysAfterTheLastClaim) {
  const GiftDate& c = GetParam();
  // Day 4 is current: only its button may ever open.
  StoreGifts(c.lastClaim, 3);
  StartOn(c.today);
  EXPECT_EQ(OpenDays(), c.open ? std::vector<int>{4} : std::vector<int>{});
  EXPECT_EQ(ButtonActions::activeGift, c.open);
  // The menu opens on the gift panel exactly when a gift waits.
  EXPECT_EQ(At("BallGame/DailyGiftsPanel")->activeSelf(), c.open);
  EXPECT_FALSE(Log::HasErrors());
}

INSTANTIATE_TEST_SUITE_P(
    Calendar, GiftDateTest,
    ::testing::Values(
        GiftDate{"a claim today", Ymd(2026, 3, 5), Ymd(2026, 3, 5), false},
        GiftDate{"the next day", Ymd(2026, 3, 5), Ymd(2026, 3, 6), false},
        GiftDate{"two days later", Ymd(2026, 3, 5), Ymd(2026, 3, 7), true},
        GiftDate{"the 30th of April to the 1st of May", Ymd(2026, 4, 30), Ymd(2026, 5, 1), false},
        GiftDate{"the 30th of April to the 2nd of May", Ymd(2026, 4, 30), Ymd(2026, 5, 2), true},
        GiftDate{"the 31st of January to the 2nd of February", Ymd(2026, 1, 31), Ymd(2026, 2, 2), true},
        GiftDate{"the 28th of February to the 1st of March", Ymd(2026, 2, 28), Ymd(2026, 3, 1), false},
        GiftDate{"the 28th of February to the 2nd of March", Ymd(2026, 2, 28), Ymd(2026, 3, 2), true},
        GiftDate{"a leap year's 28th of February to the 1st of March", Ymd(2028, 2, 28), Ymd(2028, 3, 1), true},
        GiftDate{"a leap day to the 1st of March", Ymd(2028, 2, 29), Ymd(2028, 3, 1), false},
        GiftDate{"a leap day to the 2nd of March", Ymd(2028, 2, 29), Ymd(2028, 3, 2), true},
        GiftDate{"the 31st of December to the 1st of January", Ymd(2026, 12, 31), Ymd(2027, 1, 1), false},
        GiftDate{"the 31st of December to the 2nd of January", Ymd(2026, 12, 31), Ymd(2027, 1, 2), true},
        GiftDate{"the 20th of December to the 5th of January", Ymd(2026, 12, 20), Ymd(2027, 1, 5), true},
        GiftDate{"a year and a day on", Ymd(2026, 1, 5), Ymd(2027, 1, 6), true},
        GiftDate{"a date in the future", Ymd(2026, 3, 20), Ymd(2026, 3, 5), false}),
    [](const ::testing::TestParamInfo<GiftDate>& info) {
      std::string name;
      for (const char* c = info.param.why; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      return name;
    });

// A panel built wrong: the creation step stops where the scene fails it, and no gift waits.
class GiftPanelBadSceneTest : public GiftControllerTest {
 protected:
  // A bare gift panel whose day buttons have a Button where `withButton` says so.
  static std::string Panel(const std::vector<bool>& withButton) {
    std::string days;
    for (size_t i = 0; i < withButton.size(); ++i)
      days += std::string(i ? ", " : "") + R"({"name": "ButtonDay)" + std::to_string(i + 1) + R"(", "components": [)" +
              (withButton[i] ? R"({"type": "Button"})" : "") + "]}";
    return R"({"objects": [{"name": "Gifts", "components": [{"type": "GiftController",
      "panel": {"ref": "Gifts/Days"}, "infoPanel": {"ref": "Gifts/Info"}, "saveBtn": {"ref": "Gifts/Save"}}],
      "children": [
        {"name": "Days", "children": [)" + days + R"(]},
        {"name": "Info", "children": [{"name": "Date", "components": [{"type": "Text"}]}]},
        {"name": "Save", "components": [{"type": "Button"}]}
      ]}]})";
  }
  int Listeners(int number) {
    auto* button = engine.GetScene().FindPath("Gifts/Days/ButtonDay" + std::to_string(number))->GetComponent<engine::Button>();
    return button ? button->ListenerCount() : -1;
  }
};

TEST_F(GiftPanelBadSceneTest, SixDaysFailBeforeAnyDayIsWiredOrOpened) {
  Settings::LoadProggress();
  Calendar::SetToday(Ymd(2026, 12, 24));
  Load(Panel(std::vector<bool>(6, true)));

  EXPECT_TRUE(Log::Contains("has 6", Log::Level::Error));
  EXPECT_FALSE(ButtonActions::activeGift);
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(Listeners(k), 0) << k;
  // The steps before the failure ran: the save button and the date.
  EXPECT_EQ(engine.GetScene().FindPath("Gifts/Save")->GetComponent<engine::Button>()->ListenerCount(), 1);
  EXPECT_NE(engine.GetScene().FindPath("Gifts/Info/Date")->GetComponent<engine::Text>()->text.find("Last Load: "),
            std::string::npos);
}

TEST_F(GiftPanelBadSceneTest, ADayWithoutAButtonStopsTheWiringThere) {
  Settings::LoadProggress();
  Calendar::SetToday(Ymd(2026, 12, 24));
  Load(Panel({true, true, true, false, true, true, true}));

  EXPECT_TRUE(Log::Contains("\"ButtonDay4\" has no Button", Log::Level::Error));
  EXPECT_FALSE(ButtonActions::activeGift);
  for (int k : {1, 2, 3}) EXPECT_EQ(Listeners(k), 1) << k;
  for (int k : {5, 6, 7}) EXPECT_EQ(Listeners(k), 0) << k;
  EXPECT_EQ(Listeners(4), -1);
}

TEST(CalendarTest, TodayIsTheLocalDateUnlessATestFixesIt) {
  Calendar::SetToday(Ymd(2031, 2, 3));
  EXPECT_EQ(Calendar::Today(), Ymd(2031, 2, 3));
  Calendar::SetToday(std::nullopt);
  // No time zone lies more than 14 hours from UTC.
  const auto utc = chr::floor<chr::days>(chr::system_clock::now());
  const chr::sys_days local{Calendar::Today()};
  EXPECT_TRUE(Calendar::Today().ok());
  EXPECT_LE(local, utc + chr::days{1});
  EXPECT_GE(local, utc - chr::days{1});
}
