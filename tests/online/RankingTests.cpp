// The ranking of the leaderboard service: every record of the database snapshot, by one
// category, highest first.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "online/CategoryValue.h"
#include "online/FireBaseIntegration.h"
#include "online/SuppliedSettings.h"
#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "platform/services/DataSnapshot.h"
#include "progress/SavedProgress.h"
#include "tests/support/ScopedEnv.h"

namespace {

using engine::DataSnapshot;
using engine::Log;
using nlohmann::json;

// A player's record as the database holds it; `extra` adds or replaces keys.
std::string Record(const std::string& name, json extra = json::object()) {
  json record = {{"name", name}, {"userAvatarName", name + "-avatar"}};
  // Keys in `extra` overwrite those already set, so a test can replace the name as well as add
  // fields. A nested game object is put in whole, not merged.
  record.update(extra);
  return record.dump();
}

// The ranking reads `record` alone for a mode's value; type and level just complete the game, so
// Game(101) under "clasic" ranks as 101.
json Game(int record) { return {{"type", 4}, {"level", 1}, {"record", record}}; }

// The snapshot and the log are static and outlive a test, so the fixture resets the snapshot
// before and after each one and empties the log at the start.
class RankingTest : public ::testing::Test {
 protected:
  RankingTest() {
    Log::SetEcho(false);
    Log::Clear();
    FireBaseIntegration::SetSnapshot(nullptr);
  }
  ~RankingTest() override { FireBaseIntegration::SetSnapshot(nullptr); }

  // Takes its own copy of the children and moves it into an immutable snapshot. Bad records are
  // reported during this call, not at the ranking, so a test that counts log entries must clear
  // the log after it.
  static void Use(std::vector<DataSnapshot::Child> children) {
    FireBaseIntegration::SetSnapshot(std::make_shared<const DataSnapshot>(std::move(children)));
  }
  static std::vector<std::string> Names(const std::vector<RatingEntry>& list) {
    std::vector<std::string> names;
    for (const auto& entry : list) names.push_back(entry.name);
    return names;
  }
};

TEST_F(RankingTest, EachCategoryTakesItsValueAndAnyOtherKeyTakesTheStars) {
  // Seven different values in one record: a category that read a neighbour's field would show a
  // wrong number.
  Use({{"0", Record("Ann", {{"stars", 7},
                            {"mainOpenedGamesCount", 12},
                            {"clasic", Game(101)},
                            {"survive", Game(102)},
                            {"gravity", Game(103)},
                            {"forever", Game(104)},
                            {"h100", Game(105)}})}});
  // Keys must match exactly, including case: "Clasic" and "classic" are not "clasic", so both fall
  // back to the stars, 7.
  const std::pair<const char*, int> cases[] = {
      {"mainGame", 12}, {"stars", 7},     {"clasic", 101}, {"survive", 102}, {"gravity", 103}, {"forever", 104},
      {"h100", 105},    {"mainGames", 7}, {"", 7},         {"Clasic", 7},    {"classic", 7},
  };
  for (const auto& [type, value] : cases) {
    const auto& list = FireBaseIntegration::GetSortedUsers(type);
    // Stops the test before list[0] is read from a list that might be empty.
    ASSERT_EQ(list.size(), 1u) << type;
    EXPECT_EQ(list[0], (RatingEntry{"Ann", "Ann-avatar", value})) << type;
  }
}

TEST_F(RankingTest, HighestFirstAndOfEqualValuesTheLaterChildFirst) {
  // The three fives sit at children 0, 2 and 4, apart from each other, and must come out as 4, 2,
  // 0. The negative value still ranks, below them all.
  Use({{"0", Record("first of 5", {{"stars", 5}})},
       {"1", Record("top", {{"stars", 9}})},
       {"2", Record("second of 5", {{"stars", 5}})},
       {"3", Record("last", {{"stars", -2}})},
       {"4", Record("third of 5", {{"stars", 5}})}});
  EXPECT_EQ(Names(FireBaseIntegration::GetSortedUsers("stars")),
            (std::vector<std::string>{"top", "third of 5", "second of 5", "first of 5", "last"}));
}

TEST_F(RankingTest, LaterMeansLaterInTheDatabaseKeyOrder) {
  // Child "10" comes after child "9" although its text sorts before it.
  Use({{"10", Record("ten", {{"stars", 3}})}, {"9", Record("nine", {{"stars", 3}})}});
  // The children are handed over as 10, 9. Ranking ties by that order, or by the keys as text,
  // would put "nine" first; numeric key order makes 10 the later child and so the first listed.
  EXPECT_EQ(Names(FireBaseIntegration::GetSortedUsers("stars")), (std::vector<std::string>{"ten", "nine"}));
}

TEST_F(RankingTest, ARecordWithoutTheValueRanksByTheRecordsDefault) {
  // No game of the mode: 0; no count of opened levels: the first level is always open.
  Use({{"0", Record("no games", {{"stars", 1}})},
       {"1", Record("classic player", {{"clasic", Game(40)}, {"mainOpenedGamesCount", 3}})},
       {"2", Record("negative", {{"clasic", Game(-5)}})}});
  // A missing game counts as 0, not as lowest: "no games" stands above "negative" with its -5.
  EXPECT_EQ(FireBaseIntegration::GetSortedUsers("clasic"),
            (std::vector<RatingEntry>{{"classic player", "classic player-avatar", 40},
                                      {"no games", "no games-avatar", 0},
                                      {"negative", "negative-avatar", -5}}));
  // This call refills the same list, which is why the comparison above had to be finished first.
  // One record has the count 3; the other two lack it and get 1 each.
  const auto& byLevels = FireBaseIntegration::GetSortedUsers("mainGame");
  ASSERT_EQ(byLevels.size(), 3u);
  EXPECT_EQ(byLevels[0].value, 3);
  EXPECT_EQ(byLevels[1].value, 1);
  EXPECT_EQ(byLevels[2].value, 1);
}

TEST_F(RankingTest, NoSnapshotOrNoChildrenGiveAnEmptyRanking) {
  // The fixture has left no snapshot at all; the next step sets one that exists but has no
  // children. Both are ordinary states and log no error.
  EXPECT_TRUE(FireBaseIntegration::GetSortedUsers("stars").empty());
  FireBaseIntegration::SetSnapshot(std::make_shared<const DataSnapshot>());
  EXPECT_TRUE(FireBaseIntegration::GetSortedUsers("stars").empty());
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(RankingTest, EveryCallClearsAndRefillsTheOneSharedList) {
  Use({{"0", Record("Ann", {{"stars", 1}, {"mainOpenedGamesCount", 9}})},
       {"1", Record("Bob", {{"stars", 8}, {"mainOpenedGamesCount", 2}})}});
  // Held by reference on purpose, to watch what the next call does to it. A caller that needs two
  // rankings at once must copy the first.
  std::vector<RatingEntry>& first = FireBaseIntegration::GetSortedUsers("stars");
  EXPECT_EQ(Names(first), (std::vector<std::string>{"Bob", "Ann"}));
  std::vector<RatingEntry>& second = FireBaseIntegration::GetSortedUsers("mainGame");
  EXPECT_EQ(&first, &second);
  // `first` was not assigned again, yet it now shows the order by levels: Ann 9, Bob 2.
  EXPECT_EQ(Names(first), (std::vector<std::string>{"Ann", "Bob"}));

  FireBaseIntegration::SetSnapshot(nullptr);
  EXPECT_TRUE(FireBaseIntegration::GetSortedUsers("stars").empty());
  EXPECT_TRUE(first.empty());
}

TEST_F(RankingTest, AChildThatIsNotARecordIsLeftOutWithAnErrorNamingIt) {
  // Three ways to fail between two good records: JSON that breaks off, an array, and a bare
  // number. The good ones on either side must still be ranked.
  Use({{"0", Record("Ann", {{"stars", 2}})},
       {"1", "{\"name\": \"cut off"},
       {"2", "[1, 2]"},
       {"3", "42"},
       {"4", Record("Bob", {{"stars", 4}})}});
  EXPECT_EQ(Names(FireBaseIntegration::GetSortedUsers("stars")), (std::vector<std::string>{"Bob", "Ann"}));
  // The key is looked for with its quotes, so that "1" cannot be found by chance inside another
  // number.
  for (const char* key : {"\"1\"", "\"2\"", "\"3\""})
    EXPECT_TRUE(Log::Contains(std::string("Leaderboard: the child ") + key, Log::Level::Error)) << key;
}

TEST_F(RankingTest, AFieldOfTheWrongTypeKeepsItsDefaultAndThePlayerIsRanked) {
  // "many" cannot be read as a number, so Ann's stars stay 0 while her name and avatar are kept;
  // she ranks below Bob's 1 instead of being dropped.
  Use({{"0", Record("Ann", {{"stars", "many"}, {"name", "Ann"}})}, {"1", Record("Bob", {{"stars", 1}})}});
  EXPECT_EQ(FireBaseIntegration::GetSortedUsers("stars"),
            (std::vector<RatingEntry>{{"Bob", "Bob-avatar", 1}, {"Ann", "Ann-avatar", 0}}));
}

TEST_F(RankingTest, ALongKeyIsShortenedInTheLog) {
  const std::string key(5000, 'k');
  Use({{key, "not json"}});
  EXPECT_TRUE(FireBaseIntegration::GetSortedUsers("stars").empty());
  const auto entries = Log::Entries();
  ASSERT_FALSE(entries.empty());
  // The key alone has 5000 characters, so an entry under 400 can hold just a part of it.
  EXPECT_LT(entries.back().text.size(), 400u);
}

TEST(FireBaseIntegrationUrlTest, TheBaseAddressIsTheSuppliedDatabaseUrl) {
  Log::SetEcho(false);
  {
    // The variable holds until this block ends, which is why the checks after it see the settings
    // without it.
    engine_test::ScopedEnv url{"BALLGAME_DATABASE_URL", "https://db.example.com/root"};
    engine::Resources::SetRoot(engine::Resources::Root());  // the settings are read afresh
    // The supplied value has no slash at its end; the base address gains one.
    EXPECT_EQ(FireBaseIntegration::GetUrl(), "https://db.example.com/root/");
  }
  // Setting the same root again drops the settings read inside the block; otherwise the address
  // from there would still be in use.
  engine::Resources::SetRoot(engine::Resources::Root());
  EXPECT_EQ(FireBaseIntegration::GetUrl(), SuppliedSettings::Get().databaseUrl);
  EXPECT_NE(FireBaseIntegration::GetUrl(), "https://db.example.com/root/");
}

}  // namespace

// Records are read when their text arrives: a snapshot that repeats a child's text does not
// read it again, a changed text is read anew, and the ranking is what reading every record
// at every ranking would give.
TEST_F(RankingTest, EachRecordIsReadOnceWhenItsTextArrives) {
  Use({{"1", Record("Ana", {{"stars", 5}})}, {"2", "not a record"}, {"3", Record("Bo", {{"stars", 9}})}});
  // No ranking has been asked for yet, so the one entry, for child "2", comes from the snapshot's
  // arrival.
  EXPECT_EQ(Log::Entries().size(), 1u) << "the bad child is reported when it arrives";
  // With the log empty, reading "not a record" a second time would show up as a new entry.
  Log::Clear();
  FireBaseIntegration::GetSortedUsers("stars");
  FireBaseIntegration::GetSortedUsers("clasic");
  Use({{"1", Record("Ana", {{"stars", 5}})}, {"2", "not a record"}, {"3", Record("Bo", {{"stars", 9}})}});
  EXPECT_TRUE(Log::Entries().empty()) << "neither a ranking nor an unchanged text reads a record again";

  // One change of each kind: Ana's text differs, child "2" is gone, Bo is the same and Cy is new.
  // Cy has no stars, so the order is 12, 9, 0.
  Use({{"1", Record("Ana", {{"stars", 12}})}, {"3", Record("Bo", {{"stars", 9}})}, {"4", Record("Cy")}});
  EXPECT_EQ(Names(FireBaseIntegration::GetSortedUsers("stars")), (std::vector<std::string>{"Ana", "Bo", "Cy"}));
  Use({{"3", Record("Bo", {{"stars", 9}})}});
  EXPECT_EQ(Names(FireBaseIntegration::GetSortedUsers("stars")), std::vector<std::string>{"Bo"})
      << "players gone from the database are gone from the ranking";
}

TEST_F(RankingTest, TheKeptValuesRankAsReadingEveryRecordWould) {
  std::vector<DataSnapshot::Child> children;
  // The small moduli force ties: 60 players share 11 star values, 5 Classic records and 4 level
  // counts, so the order among equals is tested too.
  for (int i = 0; i < 60; ++i) {
    const json classic = {{"type", 4}, {"level", 1}, {"record", (i * 3) % 5}};
    json extra = {{"stars", (i * 7) % 11}, {"mainOpenedGamesCount", (i * 5) % 4}, {"clasic", classic}};
    // 13 and 60 have no common factor, so i * 13 % 60 gives each key from 0 to 59 once, out of
    // order: 0, 13, 26, 39, 52, 5.
    children.push_back({std::to_string(i * 13 % 60), Record("P" + std::to_string(i), extra)});
  }
  Use(children);
  // A second snapshot of the same children, to walk them in database order without going through
  // the ranking under test.
  const DataSnapshot database(children);
  // No record here has "survive" or "h100", so all 60 tie at 0 and the order rests on the keys
  // alone; "mainGames" is no category and ranks by stars.
  for (const char* type : {"mainGame", "stars", "clasic", "survive", "h100", "mainGames"}) {
    SCOPED_TRACE(type);
    std::vector<RatingEntry> expected;
    for (const auto& child : database.Children()) {
      auto record = SavedProgress::FromJson(child.rawJson);
      ASSERT_TRUE(record);
      expected.push_back({record->name, record->userAvatarName, CategoryValue(*record, type, "mainGame")});
    }
    // A stable ascending sort keeps equal values in key order, and reversing it then puts the
    // highest first and the later child first among equals. A stable descending sort would leave
    // ties the wrong way round.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const RatingEntry& a, const RatingEntry& b) { return a.value < b.value; });
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(FireBaseIntegration::GetSortedUsers(type), expected);
  }
}
