// The database snapshot: children in the database's key order, each with its raw JSON, built
// from the JSON value of a place.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/services/DataSnapshot.h"
#include "platform/services/Json.h"

namespace {

using engine::DataSnapshot;

std::vector<std::string> Keys(const DataSnapshot& snapshot) {
  std::vector<std::string> keys;
  for (const auto& child : snapshot.Children()) keys.push_back(child.key);
  return keys;
}

TEST(DataSnapshotTest, ChildrenComeInTheDatabaseKeyOrder) {
  // Integer keys by number (not by text: "10" after "9"), then every other key by its bytes.
  // Keys that only look like numbers ("007", "+1", "-0", " 1") and numbers beyond 32 bits are
  // names.
  const DataSnapshot snapshot({{"b", "1"},
                               {"10", "1"},
                               {"007", "1"},
                               {"9", "1"},
                               {"-3", "1"},
                               {"2147483648", "1"},
                               {"+1", "1"},
                               {"0", "1"},
                               {"-0", "1"},
                               {"2147483647", "1"},
                               {" 1", "1"},
                               {"A", "1"},
                               {"-2147483648", "1"}});
  EXPECT_EQ(Keys(snapshot), (std::vector<std::string>{"-2147483648", "-3", "0", "9", "10", "2147483647", " 1", "+1",
                                                      "-0", "007", "2147483648", "A", "b"}));
}

TEST(DataSnapshotTest, OfTwoChildrenWithOneKeyTheLaterIsKept) {
  const DataSnapshot snapshot({{"1", "\"first\""}, {"0", "0"}, {"1", "\"second\""}});
  ASSERT_EQ(snapshot.ChildrenCount(), 2);
  EXPECT_EQ(snapshot.Children()[1], (DataSnapshot::Child{"1", "\"second\""}));
}

TEST(DataSnapshotTest, TheCountIsSixtyFourBits) {
  static_assert(std::is_same_v<decltype(DataSnapshot().ChildrenCount()), int64_t>);
  EXPECT_EQ(DataSnapshot().ChildrenCount(), 0);
  EXPECT_FALSE(DataSnapshot().HasChildren());
}

TEST(DataSnapshotTest, AnObjectGivesOneChildPerMemberWithItsRawJson) {
  auto snapshot = DataSnapshot::FromJson(R"({"1": {"name": "B", "stars": 2}, "0": {"name": "A"}, "gone": null})");
  ASSERT_TRUE(snapshot);
  ASSERT_EQ(Keys(*snapshot), (std::vector<std::string>{"0", "1"}));
  // The raw text is the member's value as JSON, keys in the order they were written.
  EXPECT_EQ(snapshot->Children()[1].rawJson, R"({"name":"B","stars":2})");
}

TEST(DataSnapshotTest, AnArrayGivesOneChildPerElementKeyedByItsIndex) {
  // The REST interface answers a root of keys 0, 1, 2 … as an array, with null where a key is
  // missing.
  auto snapshot = DataSnapshot::FromJson(R"([{"name": "A"}, null, {"name": "C"}])");
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(Keys(*snapshot), (std::vector<std::string>{"0", "2"}));
  EXPECT_EQ(snapshot->Children()[1].rawJson, R"({"name":"C"})");
}

TEST(DataSnapshotTest, APlaceWithoutChildren) {
  for (const char* text : {"null", "17", "\"text\"", "{}", "[]", "[null]"}) {
    auto snapshot = DataSnapshot::FromJson(text);
    ASSERT_TRUE(snapshot) << text;
    EXPECT_EQ(snapshot->ChildrenCount(), 0) << text;
  }
}

TEST(DataSnapshotTest, TextThatIsNotJsonIsRefusedWithItsReason) {
  const std::string deep = std::string(engine::kMaxJsonDepth + 1, '[') + std::string(engine::kMaxJsonDepth + 1, ']');
  for (const std::string& text : {std::string("{\"0\": "), std::string(""), std::string("{\"0\": 1} tail"), deep}) {
    std::string error;
    EXPECT_FALSE(DataSnapshot::FromJson(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
