/*
 * Exercises the static Settings operations on one loaded record: skins, gifts, boosters, dates,
 * games, avatar, ball and preferences. The SettingsOperations fixture loads a first-run record
 * from a new store; a test then prepares the record through P(), calls an operation and looks at
 * the record, the refresh counter or the stored text. SavedNow separates operations that write to
 * the store from those that change memory only. Tables carry the cases where one rule has many
 * inputs, while the date text, date format and random value tests need no record at all.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "board/Game.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/render/Sprite.h"
#include "progress/GameRecordAccess.h"
#include "tests/progress/ProgressFixture.h"

namespace {

using engine::Log;
using namespace std::chrono;

class SettingsOperations : public ProgressTest {
 protected:
  SettingsOperations() {
    StartFresh();
    // Set after loading, so the count covers only what the test does. The callback captures this
    // fixture and must not outlive it; the ProgressTest destructor removes it.
    Settings::SetCountersRefresh([this] { ++refreshes; });
  }
  // The live record inside Settings: a change made through this reference takes effect at once,
  // without a save.
  SavedProgress& P() { return Settings::GetProgress(); }
  // Tells only that some save has happened in this test, so a check that an operation does not
  // save must come before the first one that does.
  bool SavedNow() const { return store->HasKey("Save"); }
  int refreshes = 0;
};

// --- Skins ---------------------------------------------------------------------------------

struct SkinCase {
  // Becomes the test name, so it must be unique and contain no spaces or punctuation.
  const char* label;
  int32_t crystals;
  std::vector<std::string> owned;  // skins owned before the call
  const char* key;
  int32_t price;
  int32_t crystalsAfter;
  bool ownedAfter;
  const char* ballAfter;
  int refreshesExpected;  // one for a purchase, one for the save
};

class SettingsSkins : public SettingsOperations, public ::testing::WithParamInterface<SkinCase> {};

// An owned skin is selected without payment. One that is not owned is bought and selected if the
// crystals cover the price, and otherwise leaves crystals, skins and the chosen ball alone. All of
// these paths end with a save.
TEST_P(SettingsSkins, BuysWhatIsAffordableSelectsWhatIsOwnedAndAlwaysSaves) {
  const auto& c = GetParam();
  P().crystals = c.crystals;
  for (const auto& skin : c.owned) P().ballSkins.Add(skin, "Icons/png/" + skin);
  Settings::AddBallSkin(c.key, c.price);

  EXPECT_EQ(Settings::GetCrystals(), c.crystalsAfter);
  EXPECT_EQ(Settings::CkeckBallSkin(c.key).has_value(), c.ownedAfter);
  if (c.ownedAfter) {
    // The stored value is the sprite path built from the key: "moon" gives "Icons/png/moon".
    EXPECT_EQ(Settings::CkeckBallSkin(c.key), "Icons/png/" + std::string(c.key));
  }
  EXPECT_EQ(P().userBallName, c.ballAfter);
  EXPECT_EQ(refreshes, c.refreshesExpected);
  ASSERT_TRUE(SavedNow());
  // Reads the stored text and not the record in memory, so a save made before the price was taken
  // would fail here.
  EXPECT_EQ(SavedProgress::FromJson(Saved())->crystals, c.crystalsAfter) << "the save holds the outcome";
}

// The first two rows fix the price limit: 10000 crystals buy a skin for 10000 and leave 0, while
// 9999 buy nothing. The owned rows have fewer crystals than the price, so they pass only if
// ownership is looked at before the price.
INSTANTIATE_TEST_SUITE_P(
    Progress, SettingsSkins,
    ::testing::Values(SkinCase{"ExactlyAffordable", 10000, {}, "moon", 10000, 0, true, "moon", 2},
                      SkinCase{"OneCrystalShort", 9999, {}, "sun", 10000, 9999, false, "Ellipse", 1},
                      SkinCase{"OwnedIsReselectedFree", 0, {"moon"}, "moon", 10000, 0, true, "moon", 1},
                      SkinCase{"OwnedWhileAnotherIsChosen", 5, {"moon", "sun"}, "moon", 10000, 5, true, "moon", 1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingsOperations, BuyingTheSameSkinTwiceChargesOnce) {
  P().crystals = 10000;
  Settings::AddBallSkin("moon", 10000);
  // Choosing another ball in between makes the second call select "moon" again; otherwise the
  // choice would simply be left over from the purchase.
  Settings::SetBall(engine::Sprite::Load("Icons/png/Ellipse"));
  Settings::AddBallSkin("moon", 10000);
  EXPECT_EQ(Settings::GetCrystals(), 0);
  EXPECT_EQ(P().ballSkins.Count(), 1);
  ASSERT_NE(Settings::GetBall(), nullptr);
  EXPECT_EQ(Settings::GetBall()->path(), "Icons/png/moon");
  // The sprite held in the record must follow the name. The comparison relies on Load giving an
  // equal pointer for an equal path.
  EXPECT_EQ(P().userBall, engine::Sprite::Load("Icons/png/moon"));
}

TEST_F(SettingsOperations, UnownedSkinIsNone) { EXPECT_EQ(Settings::CkeckBallSkin("sun"), std::nullopt); }

// --- Gifts and the day cycle --------------------------------------------------------------

TEST_F(SettingsOperations, SevenGiftsInOrderGiveTheWeeksRewardsAndCloseTheCycle) {
  std::vector<int32_t> days;
  for (int d = 1; d <= 7; ++d) {
    // Read before SetDay moves on, so the stored day is one behind the button: ButtonDay1 goes
    // with day 0 and ButtonDay7 with day 6.
    days.push_back(Settings::GetDay());
    Settings::SetGift("ButtonDay" + std::to_string(d));
    Settings::SetDay();
  }
  EXPECT_EQ(days, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  // The seventh SetDay takes the day from 6 back to 0.
  EXPECT_EQ(Settings::GetDay(), 0);
  EXPECT_EQ(P().damageAllBooster, 1);
  EXPECT_EQ(P().addBallsBooster, 1);
  EXPECT_EQ(P().deleteLineBooster, 1);
  // Days 2, 4 and 5 give 50 each and day 7 gives 100, which makes 250.
  EXPECT_EQ(Settings::GetCrystals(), 250);
  // Fourteen calls to SetGift and SetDay give seven refreshes, one for each day.
  EXPECT_EQ(refreshes, 7);
  EXPECT_FALSE(SavedNow()) << "gifts change the record in memory only";
}

struct GiftCase {
  const char* day;
  int32_t damage, addBalls, deleteLine, crystals;
};

class SettingsGiftOfDay : public SettingsOperations, public ::testing::WithParamInterface<GiftCase> {};

// The counters are 0 in a fresh record, so each row shows the gift itself and also that the other
// counters were left alone.
TEST_P(SettingsGiftOfDay, GrantsOnlyThatDaysGift) {
  const auto& c = GetParam();
  P().giftDay = 4;  // the gift is granted by name, whatever the current day
  Settings::SetGift(c.day);
  EXPECT_EQ(P().damageAllBooster, c.damage);
  EXPECT_EQ(P().addBallsBooster, c.addBalls);
  EXPECT_EQ(P().deleteLineBooster, c.deleteLine);
  EXPECT_EQ(P().crystals, c.crystals);
  EXPECT_EQ(P().giftDay, 4);
}

// Names must match exactly: an eighth day, a lower-case name and an empty one grant nothing.
INSTANTIATE_TEST_SUITE_P(Progress, SettingsGiftOfDay,
                         ::testing::Values(GiftCase{"ButtonDay1", 1, 0, 0, 0}, GiftCase{"ButtonDay2", 0, 0, 0, 50},
                                           GiftCase{"ButtonDay3", 0, 1, 0, 0}, GiftCase{"ButtonDay4", 0, 0, 0, 50},
                                           GiftCase{"ButtonDay5", 0, 0, 0, 50}, GiftCase{"ButtonDay6", 0, 0, 1, 0},
                                           GiftCase{"ButtonDay7", 0, 0, 0, 100}, GiftCase{"ButtonDay8", 0, 0, 0, 0},
                                           GiftCase{"buttonday1", 0, 0, 0, 0}, GiftCase{"", 0, 0, 0, 0}));

TEST_F(SettingsOperations, AddGiftTakesTheGiftNamesOnly) {
  Settings::AddGift("damageAll", 2);
  Settings::AddGift("addBall", 3);
  Settings::AddGift("deleteLine", 4);
  // "damage" and "balls" are names that UseBooster takes. If AddGift accepted them too, the
  // counters would end at 11 and 12 instead of 2 and 3.
  Settings::AddGift("damage", 9);
  Settings::AddGift("balls", 9);
  EXPECT_EQ(P().damageAllBooster, 2);
  EXPECT_EQ(P().addBallsBooster, 3);
  EXPECT_EQ(P().deleteLineBooster, 4);
}

TEST_F(SettingsOperations, ADamagedDayRejoinsTheCycle) {
  // Values just above, far above and just below the range 0 to 6. Adding one modulo 7 would not
  // do: it turns both 7 and 42 into 1, not 0.
  for (int32_t bad : {7, 42, -1}) {
    P().giftDay = bad;
    Settings::SetDay();
    EXPECT_EQ(Settings::GetDay(), 0) << bad;
  }
}

// --- Boosters --------------------------------------------------------------------------

struct BoosterCase {
  const char* type;
  int32_t counterBefore;  // of every counter
  // What UseBooster returns: 5 for "damage" and "balls", 1 for "delete", and 0 when nothing was
  // taken.
  int32_t result;
  int32_t damage, addBalls, deleteLine;  // after
};

class SettingsUseBooster : public SettingsOperations, public ::testing::WithParamInterface<BoosterCase> {};

TEST_P(SettingsUseBooster, TakesOneOfItsOwnCounter) {
  const auto& c = GetParam();
  // All three counters start equal, so taking from the wrong one shows up in the checks below.
  P().damageAllBooster = P().addBallsBooster = P().deleteLineBooster = c.counterBefore;
  EXPECT_EQ(Settings::UseBooster(c.type), c.result);
  EXPECT_EQ(P().damageAllBooster, c.damage);
  EXPECT_EQ(P().addBallsBooster, c.addBalls);
  EXPECT_EQ(P().deleteLineBooster, c.deleteLine);
}

// With 2 of each, "damage" returns 5 and leaves 1, 2, 2. A counter at zero or below returns 0 and
// is not lowered further, so -3 stays -3.
INSTANTIATE_TEST_SUITE_P(Progress, SettingsUseBooster,
                         ::testing::Values(BoosterCase{"damage", 2, 5, 1, 2, 2}, BoosterCase{"balls", 2, 5, 2, 1, 2},
                                           BoosterCase{"delete", 2, 1, 2, 2, 1}, BoosterCase{"damage", 0, 0, 0, 0, 0},
                                           BoosterCase{"balls", 0, 0, 0, 0, 0}, BoosterCase{"delete", 0, 0, 0, 0, 0},
                                           BoosterCase{"delete", -3, 0, -3, -3, -3},
                                           // The gift names are not booster names here.
                                           BoosterCase{"damageAll", 2, 0, 2, 2, 2},
                                           BoosterCase{"addBall", 2, 0, 2, 2, 2},
                                           BoosterCase{"deleteLine", 2, 0, 2, 2, 2}));

// --- Dates ---------------------------------------------------------------------------------

struct DateCase {
  const char* label;
  const char* stored;
  // May carry a time of day, which does not appear in the stored text.
  Settings::DateTime offered;
  const char* storedAfter;
};

class SettingsSetDate : public SettingsOperations, public ::testing::WithParamInterface<DateCase> {};

TEST_P(SettingsSetDate, KeepsTheLaterDate) {
  const auto& c = GetParam();
  P().jsonDate = c.stored;
  Settings::SetDate(c.offered);
  EXPECT_EQ(P().jsonDate, c.storedAfter);
}

// Gives midnight at the start of the day, so hours and minutes can be added for a moment within
// it.
constexpr sys_days Day(int y, unsigned m, unsigned d) { return sys_days{year{y} / month{m} / day{d}}; }

// Empty or unreadable stored text counts as 01.01.1111. That is why 01.06.1200 replaces
// "5.3.2021", while the day before 01.01.1111 is not later and leaves "garbage" in place. The year
// 10000 does not fit the four-digit form, so that offer is dropped although it is later.
INSTANTIATE_TEST_SUITE_P(
    Progress, SettingsSetDate,
    ::testing::Values(DateCase{"Earlier", "05.03.2021", Day(2021, 3, 4), "05.03.2021"},
                      DateCase{"Later", "05.03.2021", Day(2021, 3, 6), "06.03.2021"},
                      DateCase{"SameDay", "05.03.2021", Day(2021, 3, 5), "05.03.2021"},
                      DateCase{"LaterTheSameDay", "05.03.2021", Day(2021, 3, 5) + hours{23} + minutes{59}, "05.03.2021"},
                      DateCase{"LateTheDayBefore", "05.03.2021", Day(2021, 3, 4) + hours{23} + minutes{59}, "05.03.2021"},
                      DateCase{"NextYear", "31.12.2021", Day(2022, 1, 1), "01.01.2022"},
                      DateCase{"FirstRun", "01.01.1111", Day(2024, 2, 29), "29.02.2024"},
                      DateCase{"NoneStored", "", Day(1999, 12, 31), "31.12.1999"},
                      DateCase{"UnreadableIsTheFirstRunDate", "5.3.2021", Day(1200, 6, 1), "01.06.1200"},
                      DateCase{"BeforeTheFirstRunDate", "garbage", Day(1111, 1, 1) - days{1}, "garbage"},
                      DateCase{"NotWritableYear", "05.03.2021", Day(10000, 1, 1), "05.03.2021"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingsOperations, LastDateIsMidnightOfTheStoredDay) {
  P().jsonDate = "29.02.2024";
  EXPECT_EQ(Settings::GetLastDate(), Day(2024, 2, 29));
  EXPECT_FALSE(Log::HasErrors());
  // The form is right but February has no 31st, so the text is logged as an error and the
  // first-run date is returned.
  P().jsonDate = "31.02.2024";
  EXPECT_EQ(Settings::GetLastDate(), Day(1111, 1, 1));
  EXPECT_TRUE(Log::Contains("31.02.2024", Log::Level::Error));
}

struct DateTextCase {
  const char* text;
  // Empty where the text must be refused.
  std::optional<Settings::DateTime> date;
};

class SettingsDateText : public ::testing::TestWithParam<DateTextCase> {};

TEST_P(SettingsDateText, ReadsOnlyTheDayMonthYearForm) {
  const auto& c = GetParam();
  EXPECT_EQ(Settings::ParseDate(c.text), c.date);
  if (c.date) {
    // For a valid text the two functions must be exact inverses, leading zeros included.
    EXPECT_EQ(Settings::FormatDate(*c.date), c.text);
  }
}

// 29 February is accepted in 2024, a leap year, and refused in 2023. The other refused texts have
// a day, month or year out of range, too few digits, other separators, another order, or a space
// at either end.
INSTANTIATE_TEST_SUITE_P(Progress, SettingsDateText,
                         ::testing::Values(DateTextCase{"01.01.1111", Day(1111, 1, 1)},
                                           DateTextCase{"05.03.2021", Day(2021, 3, 5)},
                                           DateTextCase{"29.02.2024", Day(2024, 2, 29)},
                                           DateTextCase{"31.12.9999", Day(9999, 12, 31)},
                                           DateTextCase{"29.02.2023", std::nullopt},
                                           DateTextCase{"00.01.2020", std::nullopt},
                                           DateTextCase{"01.13.2020", std::nullopt},
                                           DateTextCase{"01.01.0000", std::nullopt},
                                           DateTextCase{"5.3.2021", std::nullopt},
                                           DateTextCase{"05.03.21", std::nullopt},
                                           DateTextCase{"05/03/2021", std::nullopt},
                                           DateTextCase{"2021.03.05", std::nullopt},
                                           DateTextCase{" 5.03.2021", std::nullopt},
                                           DateTextCase{"05.03.2021 ", std::nullopt},
                                           DateTextCase{"", std::nullopt}));

TEST(SettingsDateFormat, DropsTheTimeOfDay) {
  // One second before midnight is still the 5th: the time is cut off, not rounded up.
  EXPECT_EQ(Settings::FormatDate(Day(2021, 3, 5) + hours{23} + minutes{59} + seconds{59}), "05.03.2021");
}

// --- Games ---------------------------------------------------------------------------------

std::shared_ptr<Game> WithRecord(int32_t level, int32_t record) {
  auto game = std::make_shared<Game>(GameTypes::Main, level, false);
  GameRecordAccess::SetRecord(*game, record);
  return game;
}

TEST_F(SettingsOperations, SetMainGameOnAFreeLevelAddsIt) {
  auto game = WithRecord(3, 0);
  Settings::SetMainGame(game);
  // Comparing the pointers shows that the record shares the caller's game and does not copy it, so
  // later changes to that game reach the record.
  EXPECT_EQ(Settings::GetMainGame(3), game);
  EXPECT_TRUE(Log::Contains("Level 3 is added"));
  EXPECT_EQ(Settings::GetMainGame(4), nullptr);
}

TEST_F(SettingsOperations, SetMainGameReplacesAStoredGameWithAHigherRecordInItsPlace) {
  Settings::SetMainGame(WithRecord(1, 0));
  Settings::SetMainGame(WithRecord(2, 90));
  Settings::SetMainGame(WithRecord(3, 0));
  Log::Clear();
  // A stored game gives way only when its record is higher than the incoming one, here 90 against
  // 10. The new game takes over the place of the old one, so the levels still enumerate as 1, 2,
  // 3.
  auto incoming = WithRecord(2, 10);
  Settings::SetMainGame(incoming);
  EXPECT_EQ(Settings::GetMainGame(2), incoming);
  EXPECT_TRUE(Log::Contains("Level 2 is overwritten"));
  std::vector<int32_t> order;
  for (const auto& [level, game] : P().mainGames) order.push_back(level);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(SettingsOperations, SetMainGameOnATakenLevelWithoutAHigherRecordThrowsAndKeepsTheStoredGame) {
  // One record equal to the stored 50 and one above it: neither is lower, so both calls throw.
  for (int32_t incomingRecord : {50, 80}) {
    auto stored = WithRecord(5, 50);
    P().mainGames.Clear();
    // Put straight into the map, so the preparation does not depend on the function under test and
    // each pass starts with one entry.
    P().mainGames.Add(5, stored);
    Log::Clear();
    EXPECT_THROW(Settings::SetMainGame(WithRecord(5, incomingRecord)), DuplicateKeyError) << incomingRecord;
    EXPECT_EQ(Settings::GetMainGame(5), stored);
    // This text is part of both the "added" and the "overwritten" message, so the check rules out
    // either.
    EXPECT_FALSE(Log::Contains("Level 5"));
  }
}

struct ExSlotCase {
  GameTypes type;
  // A pointer to member: it names a slot without a record, and P().*slot reads that slot in the
  // live one.
  std::shared_ptr<Game> SavedProgress::*slot;
};

class SettingsExGame : public SettingsOperations, public ::testing::WithParamInterface<ExSlotCase> {};

TEST_P(SettingsExGame, EachModeHasItsOwnSlot) {
  const auto& c = GetParam();
  auto game = std::make_shared<Game>(c.type, 1, true);
  Settings::SetExGame(game);
  EXPECT_EQ(P().*c.slot, game);
  EXPECT_EQ(Settings::GetExGame(c.type), game);
  // Every other slot stays empty, "forever" included.
  for (auto other : {&SavedProgress::survive, &SavedProgress::h100, &SavedProgress::gravity, &SavedProgress::forever,
                     &SavedProgress::clasic})
    if (other != c.slot) {
      EXPECT_EQ(P().*other, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Progress, SettingsExGame,
                         ::testing::Values(ExSlotCase{GameTypes::OnehBalls, &SavedProgress::h100},
                                           ExSlotCase{GameTypes::Survive, &SavedProgress::survive},
                                           ExSlotCase{GameTypes::Gravity, &SavedProgress::gravity},
                                           ExSlotCase{GameTypes::Classic, &SavedProgress::clasic}));

TEST_F(SettingsOperations, MainIsNotAnExtraMode) {
  // Filled on purpose: if Main were mapped to this slot, GetExGame would return a game here and
  // not null.
  P().forever = std::make_shared<Game>(GameTypes::Main, 1, true);
  Settings::SetExGame(std::make_shared<Game>(GameTypes::Main, 1, true));
  EXPECT_EQ(Settings::GetExGame(GameTypes::Main), nullptr);
  // SetExGame must have ignored the Main game. The slot "forever" is missing from the list because
  // the test filled it itself.
  for (auto slot : {&SavedProgress::survive, &SavedProgress::h100, &SavedProgress::gravity, &SavedProgress::clasic})
    EXPECT_EQ(P().*slot, nullptr);
}

TEST_F(SettingsOperations, StarsAreTheSumOverMainGamesAndAreStored) {
  const int32_t stars[] = {3, 2, 0};
  for (int32_t level = 1; level <= 3; ++level) {
    auto game = std::make_shared<Game>(GameTypes::Main, level, false);
    // Levels start at 1 and the array at 0, hence the shift by one.
    GameRecordAccess::SetStars(*game, stars[level - 1]);
    Settings::SetMainGame(game);
  }
  // Extra-mode games do not count.
  auto survive = std::make_shared<Game>(GameTypes::Survive, 1, true);
  GameRecordAccess::SetStars(*survive, 3);
  Settings::SetExGame(survive);
  // A wrong total to begin with: GetStars must add up 3 + 2 + 0 = 5 afresh and write that over the
  // 99.
  P().stars = 99;
  EXPECT_EQ(Settings::GetStars(), 5);
  EXPECT_EQ(P().stars, 5);
}

TEST_F(SettingsOperations, ABallIsAddedOnlyWhileTheGameHasNoRecord) {
  // A record of 150 means the level has been scored before, so the count stays at 20; the game
  // with record 0 then raises it to 21.
  Settings::AddBallCount(*WithRecord(1, 150));
  EXPECT_EQ(Settings::GetBallCount(), 20);
  Settings::AddBallCount(*WithRecord(1, 0));
  EXPECT_EQ(Settings::GetBallCount(), 21);
}

// --- Avatar and ball -------------------------------------------------------------------

TEST_F(SettingsOperations, AvatarDefaultsToThePandaAndIsCachedOnlyThen) {
  // An empty name is what makes GetAvatar fall back to the default picture.
  P().userAvatarName.clear();
  auto avatar = Settings::GetAvatar();
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->path(), "Avatars/png/001-pandaBear");
  EXPECT_EQ(P().userAvatar, avatar);

  // The fallback above left its sprite here; without this reset the last check could not tell
  // whether the named avatar was cached.
  P().userAvatar = nullptr;
  Settings::SetAvatar("003-owl");
  avatar = Settings::GetAvatar();
  ASSERT_NE(avatar, nullptr);
  EXPECT_EQ(avatar->path(), "Avatars/png/003-owl");
  // A named avatar is returned without being kept in the record, so userAvatar cannot be relied on
  // to hold the current picture.
  EXPECT_EQ(P().userAvatar, nullptr);
}

TEST_F(SettingsOperations, BallDefaultsToTheEasyBallAndChoosesIt) {
  P().userBallName.clear();
  auto ball = Settings::GetBall();
  ASSERT_NE(ball, nullptr);
  EXPECT_EQ(ball->path(), "Icons/png/ball_ez");
  EXPECT_EQ(P().userBall, ball);
  // The fallback also writes the name, so asking for the ball changes the record when none was
  // chosen.
  EXPECT_EQ(P().userBallName, "ball_ez");

  // SetBall takes a sprite and keeps the last part of its path as the name: "Icons/png/sun"
  // becomes "sun".
  Settings::SetBall(engine::Sprite::Load("Icons/png/sun"));
  EXPECT_EQ(P().userBallName, "sun");
  EXPECT_EQ(Settings::GetBall()->path(), "Icons/png/sun");
}

// --- Preferences ------------------------------------------------------------------------

TEST_F(SettingsOperations, MuteSavesAndThemeDoesNot) {
  // The theme comes first because SavedNow would stay true after the save made by MuteUnmute.
  Settings::ChangeTheme();
  EXPECT_TRUE(Settings::isDark());
  EXPECT_FALSE(SavedNow());
  Settings::MuteUnmute();
  EXPECT_TRUE(Settings::isMute());
  ASSERT_TRUE(SavedNow());
  auto saved = SavedProgress::FromJson(Saved());
  EXPECT_TRUE(saved->isMute);
  // A save writes the whole record, so the theme change that was only in memory is stored along
  // with the mute flag.
  EXPECT_TRUE(saved->themeIsDark);
  Settings::MuteUnmute();
  EXPECT_FALSE(SavedProgress::FromJson(Saved())->isMute);
}

TEST_F(SettingsOperations, CrystalsHaveNoLowerBound) {
  Settings::AddCrystals(50);
  // 50 - 200 gives -150: the sum is not held at zero, so code that spends crystals has to check
  // the balance itself.
  Settings::AddCrystals(-200);
  EXPECT_EQ(Settings::GetCrystals(), -150);
}

// --- Random enumeration value ------------------------------------------------------------

TEST(SettingsRandomEnumValue, DrawsEveryModeEvenly) {
  // A fixed seed makes the draws the same in each run, so the tolerance below cannot fail by
  // chance now and then.
  engine::Random::InitState(99);
  std::map<GameTypes, int> counts;
  const int draws = 10000;
  for (int i = 0; i < draws; ++i) ++counts[Settings::RandomEnumValue<GameTypes>()];
  // Each of the five modes must turn up at least once, Main included.
  ASSERT_EQ(counts.size(), 5u);
  // With 10000 draws and a chance of 1/5, the deviation is the square root of 10000 * 0.2 * 0.8,
  // which is 40; five times that is the tolerance of 200.
  for (auto type : EnumValues<GameTypes>::values) {
    // Five standard deviations of a fair draw around 2000.
    EXPECT_NEAR(counts[type], draws / 5, 200) << static_cast<int>(type);
  }
}

}  // namespace
