// Stored texts that a player, a broken device or an old release could leave under "Save". Each
// one is kept aside whole before the first save can replace it, and what the game then saves
// reads back clean at the next start. Inputs that the saved-record fuzzer found join the table.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/core/Log.h"
#include "progress/GameRecordAccess.h"
#include "tests/progress/ProgressFixture.h"

namespace {

using engine::Log;

// `levels` containers opened by `open`, closed by `close`, around `leaf`, inside `prefix`…`suffix`.
std::string Nested(const std::string& prefix, int levels, const std::string& open, const std::string& leaf,
                   const std::string& close, const std::string& suffix) {
  std::string text = prefix;
  for (int i = 0; i < levels; ++i) text += open;
  text += leaf;
  for (int i = 0; i < levels; ++i) text += close;
  return text + suffix;
}

struct BadSave {
  const char* label;
  std::string text;
  bool readsRecord;    // what can be read is kept; otherwise a new record starts
  const char* logged;  // part of the error that says what is wrong
  std::function<void(const SavedProgress&)> check = nullptr;  // of the record read
};

void PrintTo(const BadSave& c, std::ostream* out) { *out << c.label; }

class SavedRecordBadInput : public ProgressTest, public ::testing::WithParamInterface<BadSave> {};

TEST_P(SavedRecordBadInput, IsKeptAsideAndTheNextSaveReadsBackClean) {
  const auto& c = GetParam();
  store->SetString("Save", c.text);

  Settings::LoadProggress();
  EXPECT_TRUE(store->GetString("Save.damaged") == c.text) << "the stored text is not kept as it was";
  EXPECT_TRUE(Log::Contains(c.logged, Log::Level::Error)) << "expected an error with: " << c.logged;
  EXPECT_TRUE(Log::Contains(c.readsRecord ? "Progress is Loaded" : "Progress is Created"));
  if (c.check) c.check(Settings::GetProgress());

  Settings::SaveSettings();
  const std::string firstSave = Saved();
  OpenStore();
  Log::Clear();
  Settings::LoadProggress();
  EXPECT_FALSE(Log::HasErrors()) << "the game's own save reads back as damaged";
  EXPECT_FALSE(store->HasKey("Save.damaged.2"));
  Settings::SaveSettings();
  EXPECT_EQ(Saved(), firstSave);
  EXPECT_TRUE(store->GetString("Save.damaged") == c.text) << "a save replaced the kept copy";
}

const std::string kGames = R"({"level":3,"record":50,"stars":2},{"level":3,"record":10,"stars":1})";

INSTANTIATE_TEST_SUITE_P(
    Progress, SavedRecordBadInput,
    ::testing::Values(
        // Ten thousand levels in twenty kilobytes: refused before a tree is built.
        BadSave{"DeepListsAsAField", Nested(R"({"crystals":7,"name":)", 10000, "[", "", "]", "}"), false,
                "nested deeper than 64 levels"},
        BadSave{"DeepObjectsUnderAnUnknownKey", Nested(R"({"crystals":7,"extra":)", 10000, R"({"a":)", "1", "}", "}"),
                false, "nested deeper than 64 levels"},
        BadSave{"DeepListInALevel",
                Nested(R"({"mainGames":{"keyData":[1],"valueData":[{"level":1,"fileText":)", 5000, "[", "0", "]",
                       "}]}}"),
                false, "nested deeper than 64 levels"},
        BadSave{"JustPastTheLimit", Nested(R"({"name":)", 64, "[", "", "]", "}"), false,
                "nested deeper than 64 levels"},
        // Maps whose next save would drop entries.
        BadSave{"RepeatedLevel", R"({"crystals":7,"mainGames":{"keyData":[3,3],"valueData":[)" + kGames + "]}}", true,
                R"(map "mainGames" holds the key 3 more than once)",
                [](const SavedProgress& p) {
                  EXPECT_EQ(p.crystals, 7);
                  ASSERT_EQ(p.mainGames.Count(), 1);
                  EXPECT_EQ(GameRecordAccess::Record(**p.mainGames.Find(3)), 10) << "the later value, as the map reads";
                }},
        BadSave{"RepeatedSkin", R"({"ballSkins":{"keyData":["moon","sun","moon"],"valueData":["a","b","c"]}})", true,
                R"(map "ballSkins" holds the key "moon" more than once)",
                [](const SavedProgress& p) {
                  EXPECT_EQ(p.ballSkins.Count(), 2);
                  EXPECT_EQ(*p.ballSkins.Find("moon"), "c");
                }},
        BadSave{"MoreGamesThanLevels", R"({"mainGames":{"keyData":[3],"valueData":[)" + kGames + "]}}", true,
                R"(map "mainGames" has 1 key(s) and 2 value(s))",
                [](const SavedProgress& p) {
                  ASSERT_EQ(p.mainGames.Count(), 1);
                  EXPECT_EQ(GameRecordAccess::Record(**p.mainGames.Find(3)), 50);
                }},
        BadSave{"SkinsWithoutTheirPaths", R"({"ballSkins":{"keyData":["moon","sun"],"valueData":["Icons/png/moon"]}})",
                true, R"(map "ballSkins" has 2 key(s) and 1 value(s))",
                [](const SavedProgress& p) { EXPECT_EQ(p.ballSkins.Count(), 1); }},
        BadSave{"SkinPathsWithoutKeys", R"({"ballSkins":{"valueData":["Icons/png/moon"]}})", true,
                R"(map "ballSkins" has 0 key(s) and 1 value(s))"},
        // The parser keeps the later member; the earlier one would go with the next save.
        BadSave{"RepeatedMember", R"({"crystals":5000,"name":"Bob","crystals":3})", true,
                R"(the key "crystals" occurs twice)",
                [](const SavedProgress& p) {
                  EXPECT_EQ(p.crystals, 3);
                  EXPECT_EQ(p.name, "Bob");
                }},
        // Found by the fuzzer: a repeated empty name went unnoticed.
        BadSave{"RepeatedEmptyName", R"({"name":"Ann","":"31.02.2021","crystals":2147483647,"":"x"})", true,
                R"(the key "" occurs twice)", [](const SavedProgress& p) { EXPECT_EQ(p.crystals, 2147483647); }},
        BadSave{"RepeatedMemberInAGame", R"({"survive":{"record":900,"level":2,"record":1}})", true,
                R"(the key "record" occurs twice)",
                [](const SavedProgress& p) { EXPECT_EQ(p.survive->Record(), 1); }}),
    [](const auto& info) { return std::string(info.param.label); });

// Nesting that stays within the limit is read as before: the limit is not a size limit.
TEST_F(ProgressTest, ARecordNestedWithinTheLimitStillLoads) {
  store->SetString("Save", Nested(R"({"crystals":7,"extra":)", 62, "[", "", "]", "}"));
  Settings::LoadProggress();
  EXPECT_EQ(Settings::GetCrystals(), 7);
  EXPECT_FALSE(store->HasKey("Save.damaged"));
  EXPECT_FALSE(Log::HasErrors());
}

}  // namespace
