// The stored form of values and its text: the parts that ETags and change detection rely on.
#include <gtest/gtest.h>

#include <algorithm>

#include "server/Value.h"

namespace dbserver {
namespace {

TEST(ServerValue, IntegerKeysAreThe32BitNumbersInTheirOneDecimalForm) {
  const struct {
    const char* key;
    std::optional<int32_t> number;
  } cases[] = {{"0", 0}, {"17", 17}, {"-3", -3}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN},
               {"2147483648", std::nullopt}, {"-0", std::nullopt}, {"007", std::nullopt}, {"+1", std::nullopt},
               {"1e3", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {" 1", std::nullopt},
               {"99999999999", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(IntegerKey(c.key), c.number) << c.key;
}

TEST(ServerValue, KeyOrderPutsIntegersFirstByValueThenTheRestByBytes) {
  std::vector<std::string> keys = {"b", "10", "a", "-1", "9", "007", "B", "\xC3\xA9", "2147483648", "1"};
  std::sort(keys.begin(), keys.end(), KeyBefore);
  EXPECT_EQ(keys, (std::vector<std::string>{"-1", "1", "9", "10", "007", "2147483648", "B", "a", "b", "\xC3\xA9"}));
}

// Text read back gives the same text: what the server stores and what it sends are one form.
TEST(ServerValue, TheTextOfAStoredValueReadsBackToTheSameText) {
  for (const char* input : {R"({"b":[1,{"x":null},[]],"a":{"10":1,"9":2},"c":-0.5})", R"([[],[[1]],{"0":{"1":2}}])",
                            R"({"s":"\u0000\n\"\\","e":1.0,"u":18446744073709551615})"}) {
    SCOPED_TRACE(input);
    const std::string text = Render(Normalize(ParseText(input, 40), 1));
    EXPECT_EQ(Render(Normalize(ParseText(text, 40), 1)), text);
  }
}

TEST(ServerValue, AssignMakesTheWayAndDeletingPrunesIt) {
  Value root;
  Assign(root, std::vector<std::string>{"a", "b", "c"}, 1);
  Assign(root, std::vector<std::string>{"a", "d"}, 2);
  EXPECT_EQ(Render(root), R"({"a":{"b":{"c":1},"d":2}})");
  Assign(root, std::vector<std::string>{"a", "b", "c", "deeper"}, 3);  // a leaf on the way gives way
  EXPECT_EQ(Render(root), R"({"a":{"b":{"c":{"deeper":3}},"d":2}})");
  Assign(root, std::vector<std::string>{"a", "x", "y"}, nullptr);  // nothing there: nothing made
  Assign(root, std::vector<std::string>{"a", "b", "c", "deeper"}, nullptr);
  EXPECT_EQ(Render(root), R"({"a":{"d":2}})");
  Assign(root, std::vector<std::string>{"a", "d"}, nullptr);
  EXPECT_TRUE(root.is_null());
}

}  // namespace
}  // namespace dbserver
