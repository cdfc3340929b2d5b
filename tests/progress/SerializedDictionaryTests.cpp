/*
 * Checks the insertion-ordered map that holds the owned skins, both directly and through records
 * read from JSON. Add, Set and Find work on the map itself; OnBeforeSerialize then rebuilds the
 * key and value lists from it. Reading goes the other way: SavedProgress::FromJson fills the lists
 * and pairs them into map entries.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "progress/SavedProgress.h"
#include "progress/SerializedDictionary.h"

namespace {

using Skins = SerializableBallSkinDictionary;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the entries in enumeration order, so a comparison checks the order too.
Pairs Entries(const Skins& map) { return {map.begin(), map.end()}; }

TEST(SerializedDictionary, EnumeratesInOrderOfFirstAddingAndReplacingKeepsThePlace) {
  Skins map;
  map.Add("sun", "Icons/png/sun");
  map.Add("moon", "Icons/png/moon");
  map.Set("ball_ez", "Icons/png/ball_ez");
  // The key is taken, so only its value changes and "sun" stays first.
  map.Set("sun", "Icons/png/sun2");
  EXPECT_EQ(Entries(map), (Pairs{{"sun", "Icons/png/sun2"}, {"moon", "Icons/png/moon"}, {"ball_ez", "Icons/png/ball_ez"}}));
  ASSERT_NE(map.Find("moon"), nullptr);
  EXPECT_EQ(*map.Find("moon"), "Icons/png/moon");
  EXPECT_EQ(map.Find("star"), nullptr);
}

TEST(SerializedDictionary, AddingATakenKeyThrowsAndChangesNothing) {
  Skins map;
  map.Add("moon", "Icons/png/moon");
  // Set would replace the value here; Add refuses, and the stored entry must survive the
  // exception.
  EXPECT_THROW(map.Add("moon", "other"), DuplicateKeyError);
  EXPECT_EQ(Entries(map), (Pairs{{"moon", "Icons/png/moon"}}));
}

TEST(SerializedDictionary, BeforeWritingTheListsMirrorTheMapAndStaleListsAreDropped) {
  Skins map;
  map.Add("a", "1");
  map.Add("b", "2");
  map.OnBeforeSerialize();
  map.Set("a", "3");
  map.Add("c", "4");
  // The second call has to rebuild the lists; appending to them would give a, b, a, b, c.
  map.OnBeforeSerialize();
  EXPECT_EQ(map.KeyData(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(map.ValueData(), (std::vector<std::string>{"3", "2", "4"}));
}

// The lists come from a text that another device or an older release wrote.
struct AfterReadingCase {
  const char* label;
  const char* text;
  Pairs expected;
};

class SerializedDictionaryAfterReading : public ::testing::TestWithParam<AfterReadingCase> {};

TEST_P(SerializedDictionaryAfterReading, PairsTheListsUpToTheShorterOne) {
  const auto& c = GetParam();
  auto record = SavedProgress::FromJson(std::string(R"({"ballSkins":)") + c.text + "}");
  ASSERT_TRUE(record);
  EXPECT_EQ(Entries(record->ballSkins), c.expected);
}

// In the repeated-key row "a" first gets 1, then "b" gets 2, and the second "a" replaces 1 with 3
// without moving behind "b".
INSTANTIATE_TEST_SUITE_P(
    Progress, SerializedDictionaryAfterReading,
    ::testing::Values(
        AfterReadingCase{"ThreeKeysTwoValues", R"({"keyData":["a","b","c"],"valueData":["1","2"]})",
                         {{"a", "1"}, {"b", "2"}}},
        AfterReadingCase{"TwoKeysThreeValues", R"({"keyData":["a","b"],"valueData":["1","2","3"]})",
                         {{"a", "1"}, {"b", "2"}}},
        AfterReadingCase{"RepeatedKeyKeepsItsLaterValueAtItsFirstPlace",
                         R"({"keyData":["a","b","a"],"valueData":["1","2","3"]})", {{"a", "3"}, {"b", "2"}}},
        AfterReadingCase{"NoValues", R"({"keyData":["a"]})", {}},
        AfterReadingCase{"Empty", R"({"keyData":[],"valueData":[]})", {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(SerializedDictionary, ReadingKeepsTheListsAsRead) {
  auto record = SavedProgress::FromJson(R"({"ballSkins":{"keyData":["a","b","c"],"valueData":["1","2"]}})");
  ASSERT_TRUE(record);
  // The lists still hold the unpaired "c" while the map has two entries, so list length and Count
  // may differ after reading.
  EXPECT_EQ(record->ballSkins.KeyData(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(record->ballSkins.Count(), 2);
}

}  // namespace
