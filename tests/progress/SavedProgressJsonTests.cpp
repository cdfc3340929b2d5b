/*
 * Pins the JSON form of the saved record from both sides: the exact text ToJson writes, and what
 * FromJson makes of full, partial, wrongly typed and unreadable text. The shared fixture clears
 * the log before each test, so a test can assert that reading logged no error or that it logged
 * one naming the bad key. Round trips start from FilledRecord and are checked with
 * ExpectSameRecord. Two tables drive the parameterised tests: one of wrong values, which still
 * yield a record, and one of texts that yield none.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/Log.h"
#include "platform/services/Json.h"
#include "progress/GameRecordAccess.h"
#include "progress/SavedProgress.h"
#include "tests/progress/ProgressRecordCompare.h"

namespace {

using progress_test::FilledRecord;
using progress_test::GameFields;
using progress_test::kEmptyGameJson;

class SavedProgressJson : public ::testing::Test {
 protected:
  SavedProgressJson() {
    engine::Log::SetEcho(false);
    // The log is shared by the whole process, so errors left by an earlier test would otherwise
    // show up in HasErrors.
    engine::Log::Clear();
  }
};

// Replaces each {G0} marker, four characters long, with the JSON of a default game. The search
// restarts from the beginning every time, so the loop ends only because the inserted text does not
// contain the marker itself.
std::string WithEmptyGames(std::string text) {
  for (size_t at; (at = text.find("{G0}")) != std::string::npos;) text.replace(at, 4, kEmptyGameJson);
  return text;
}

// The text other players' devices read: any change here breaks them.
TEST_F(SavedProgressJson, FilledRecordIsWrittenExactly) {
  auto record = FilledRecord();
  // The adjacent literals join into one string. The two UTF-8 bytes sit in an ordinary literal
  // because a raw one would keep the backslashes as text. The whole string is compared, so a
  // change in member order fails as well.
  const std::string golden = WithEmptyGames(
      R"({"name":"Ann \"A\" \\ )"
      "\xC3\xA9"
      R"(","userAvatarName":"002-fox","userBallName":"moon","stars":5,"crystals":-50,"jsonDate":"06.03.2021",)"
      R"("giftDay":3,"userKey":2147483647,"mainGames":{"keyData":[1,2],"valueData":[)"
      R"({"isOpen":true,"finished":true,"type":0,"level":1,"stars":3,"fileText":"s1;t2\nb;;d","record":40,"maxPoint":30},)"
      R"({"isOpen":false,"finished":false,"type":0,"level":2,"stars":0,"fileText":"","record":0,"maxPoint":0}]},)"
      R"("ballSkins":{"keyData":["moon"],"valueData":["Icons/png/moon"]},"mainOpenedGamesCount":2,)"
      R"("survive":{"isOpen":true,"finished":false,"type":2,"level":1,"stars":3,"fileText":"","record":77,"maxPoint":0},)"
      R"("h100":{G0},"gravity":{G0},"forever":{G0},)"
      R"("clasic":{"isOpen":true,"finished":false,"type":4,"level":1,"stars":0,"fileText":"","record":0,"maxPoint":0},)"
      R"("isMute":true,"themeIsDark":true,"damageAllBooster":1,"addBallsBooster":2,"deleteLineBooster":3,"balls":21})");
  EXPECT_EQ(record.ToJson(), golden);
}

// Two defaults are not zero: mainOpenedGamesCount is 1 and balls is 20. Null game slots are
// written as complete objects, not as null.
TEST_F(SavedProgressJson, DefaultRecordIsWrittenWithEmptyMapsAndDefaultGames) {
  SavedProgress record;
  EXPECT_EQ(record.ToJson(),
            WithEmptyGames(R"({"name":"","userAvatarName":"","userBallName":"","stars":0,"crystals":0,"jsonDate":"",)"
                           R"("giftDay":0,"userKey":0,"mainGames":{"keyData":[],"valueData":[]},)"
                           R"("ballSkins":{"keyData":[],"valueData":[]},"mainOpenedGamesCount":1,)"
                           R"("survive":{G0},"h100":{G0},"gravity":{G0},"forever":{G0},"clasic":{G0},)"
                           R"("isMute":false,"themeIsDark":false,"damageAllBooster":0,"addBallsBooster":0,)"
                           R"("deleteLineBooster":0,"balls":20})"));
}

TEST_F(SavedProgressJson, ReadingBackGivesEveryFieldAndTheMapsInOrder) {
  auto written = FilledRecord();
  // Levels added out of order must come back in the order they were added.
  written.mainGames.Add(7, std::make_shared<Game>(GameTypes::Main, 7, "s3", false));
  // The keys now run 1, 2, 7, 3; a reader that sorted them would put 3 before 7 and fail the
  // comparison.
  written.mainGames.Add(3, std::make_shared<Game>(GameTypes::Main, 3, false));
  written.ballSkins.Add("sun", "Icons/png/sun");
  auto read = SavedProgress::FromJson(written.ToJson());
  ASSERT_TRUE(read);
  progress_test::ExpectSameRecord(written, *read);
  EXPECT_FALSE(engine::Log::HasErrors());
  // Writing the read record again must give the same text, so repeated loading and saving does not
  // drift.
  EXPECT_EQ(read->ToJson(), written.ToJson());
}

// A null slot comes back as a real game object after a round trip. ExpectSameRecord cannot show
// this, since GameFields treats null and a default game alike, so the pointers are checked here.
TEST_F(SavedProgressJson, EmptySlotsReadBackAsLevelZeroGamesWithoutBoard) {
  auto written = FilledRecord();
  ASSERT_EQ(written.h100, nullptr);
  auto read = SavedProgress::FromJson(written.ToJson());
  ASSERT_TRUE(read);
  for (const auto* slot : {&read->h100, &read->gravity, &read->forever}) {
    ASSERT_NE(*slot, nullptr);
    EXPECT_EQ((*slot)->Level(), 0);
    EXPECT_EQ((*slot)->type, GameTypes::Main);
    EXPECT_EQ((*slot)->Record(), 0);
  }
  // Read games have no board until their level is loaded.
  EXPECT_EQ(read->survive->Blocks(), nullptr);
  EXPECT_EQ(read->survive->Items(), nullptr);
  EXPECT_EQ((*read->mainGames.Find(1))->Blocks(), nullptr);
}

TEST_F(SavedProgressJson, ThreeLevelKeysWithTwoGamesGiveTwoEntries) {
  // Pairing stops at the shorter list: 4 and 5 get the two games, and 6 is dropped for want of a
  // value.
  auto read = SavedProgress::FromJson(R"({"mainGames":{"keyData":[4,5,6],"valueData":[{"level":4,"record":9},{"level":5}]}})");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->mainGames.Count(), 2);
  EXPECT_EQ(GameRecordAccess::Record(**read->mainGames.Find(4)), 9);
  EXPECT_EQ((*read->mainGames.Find(5))->Level(), 5);
  EXPECT_FALSE(read->mainGames.ContainsKey(6));
}

TEST_F(SavedProgressJson, AbsentKeysKeepTheirDefaults) {
  auto read = SavedProgress::FromJson("{}");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->balls, 20);
  EXPECT_EQ(read->mainOpenedGamesCount, 1);
  // An absent slot stays null, whereas a slot written from null comes back as a default game.
  EXPECT_EQ(read->survive, nullptr);

  // From a full text that holds other values: the missing key gets the default, not the old value.
  auto full = FilledRecord();
  full.balls = 35;
  full.mainOpenedGamesCount = 4;
  auto value = full.ToJsonValue();
  value.erase("balls");
  value.erase("mainOpenedGamesCount");
  read = SavedProgress::FromJsonValue(value);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->balls, 20);
  EXPECT_EQ(read->mainOpenedGamesCount, 1);
  // A member that was not erased shows that the rest of the value was still read. Absence is no
  // error, so the log stays empty.
  EXPECT_EQ(read->crystals, -50);
  EXPECT_FALSE(engine::Log::HasErrors());
}

// The unknown members sit at three depths: in the record, inside a game and inside a map. Each is
// skipped without an error, and the known members beside it are still read.
TEST_F(SavedProgressJson, UnknownKeysAreIgnored) {
  auto read = SavedProgress::FromJson(
      R"({"extra":{"x":[1,2]},"balls":22,"survive":{"level":1,"colour":"red","type":2},"mainGames":{"keyData":[],"valueData":[],"count":3}})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->balls, 22);
  EXPECT_EQ(read->survive->type, GameTypes::Survive);
  EXPECT_FALSE(engine::Log::HasErrors());
}

TEST_F(SavedProgressJson, BrokenUtf8IsWrittenAsReplacementCharacters) {
  SavedProgress record;
  // The byte FF cannot occur in valid UTF-8. Writing must not throw; it puts U+FFFD in its place,
  // which reads back as EF BF BD, so such a name does not survive unchanged.
  record.name = "bad\xFF";
  std::string text;
  ASSERT_NO_THROW(text = record.ToJson());
  auto read = SavedProgress::FromJson(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, "bad\xEF\xBF\xBD");
}

// One row of the table. The label becomes part of the test name, so it must be unique and made of
// letters, digits or underscores.
struct WrongTypeCase {
  const char* label;
  const char* fields;   // JSON members placed before "balls":21
  const char* logged;   // the key the error names
  std::function<void(const SavedProgress&)> check;
};

// WithParamInterface is used because SavedProgressJson already derives from testing::Test.
class SavedProgressWrongType : public SavedProgressJson, public ::testing::WithParamInterface<WrongTypeCase> {};

TEST_P(SavedProgressWrongType, KeepsTheDefaultAndNamesTheKey) {
  const auto& c = GetParam();
  // The TextForInteger row, for instance, gives {"stars":"5","balls":21}. The comma is added here,
  // so fields must not be empty or end with one.
  auto read = SavedProgress::FromJson(std::string("{") + c.fields + R"(,"balls":21})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->balls, 21) << "the keys after a bad one are still read";
  c.check(*read);
  // The name is looked up with its quotes, so a nested field must be logged with its full path: an
  // error naming just "record" would not satisfy "survive.record".
  EXPECT_TRUE(engine::Log::Contains(std::string("\"") + c.logged + "\"", engine::Log::Level::Error))
      << "expected an error naming " << c.logged;
}

// The numeric rows include the values one past each end of int32_t. They are neither clamped nor
// wrapped: the field keeps its default of 0.
INSTANTIATE_TEST_SUITE_P(
    Progress, SavedProgressWrongType,
    ::testing::Values(
        WrongTypeCase{"TextForInteger", R"("stars":"5")", "stars", [](auto& p) { EXPECT_EQ(p.stars, 0); }},
        WrongTypeCase{"Fraction", R"("crystals":1.5)", "crystals", [](auto& p) { EXPECT_EQ(p.crystals, 0); }},
        WrongTypeCase{"AboveInt32", R"("userKey":2147483648)", "userKey", [](auto& p) { EXPECT_EQ(p.userKey, 0); }},
        WrongTypeCase{"BelowInt32", R"("crystals":-2147483649)", "crystals",
                      [](auto& p) { EXPECT_EQ(p.crystals, 0); }},
        WrongTypeCase{"NumberForBool", R"("isMute":1)", "isMute", [](auto& p) { EXPECT_FALSE(p.isMute); }},
        WrongTypeCase{"NumberForText", R"("name":7)", "name", [](auto& p) { EXPECT_EQ(p.name, ""); }},
        WrongTypeCase{"NullForText", R"("jsonDate":null)", "jsonDate", [](auto& p) { EXPECT_EQ(p.jsonDate, ""); }},
        WrongTypeCase{"ListForMap", R"("mainGames":[1])", "mainGames",
                      [](auto& p) { EXPECT_EQ(p.mainGames.Count(), 0); }},
        WrongTypeCase{"TextForKeyList", R"("mainGames":{"keyData":"1","valueData":[{"level":1}]})",
                      "mainGames.keyData", [](auto& p) { EXPECT_EQ(p.mainGames.Count(), 0); }},
        // A bad element keeps its place, so the pairs after it still match.
        WrongTypeCase{"BadKeyElement",
                      R"("mainGames":{"keyData":["two",3],"valueData":[{"level":2},{"level":3}]})",
                      "mainGames.keyData[0]",
                      [](auto& p) {
                        // The keys read as 0 and 3, so 0 gets the game of level 2 and 3 the game
                        // of level 3. Dropping the bad key instead would pair 3 with the game of
                        // level 2.
                        ASSERT_EQ(p.mainGames.Count(), 2);
                        EXPECT_EQ((*p.mainGames.Find(3))->Level(), 3);
                        EXPECT_EQ((*p.mainGames.Find(0))->Level(), 2);
                      }},
        WrongTypeCase{"BadGameElement", R"("mainGames":{"keyData":[1],"valueData":[7]})", "mainGames.valueData[0]",
                      [](auto& p) {
                        ASSERT_EQ(p.mainGames.Count(), 1);
                        // The entry for key 1 is kept although 7 is not a game. GameFields would
                        // accept a null pointer here as well as a default game.
                        EXPECT_EQ(GameFields(p.mainGames.Find(1)->get()), GameFields(nullptr));
                      }},
        WrongTypeCase{"BadSkinElement", R"("ballSkins":{"keyData":["moon"],"valueData":[false]})",
                      "ballSkins.valueData[0]", [](auto& p) { EXPECT_EQ(*p.ballSkins.Find("moon"), ""); }},
        WrongTypeCase{"NumberForGame", R"("survive":5)", "survive", [](auto& p) { EXPECT_EQ(p.survive, nullptr); }},
        WrongTypeCase{"BadFieldInGame", R"("survive":{"record":"x","level":3})", "survive.record",
                      [](auto& p) {
                        // Only the bad member falls back; the level after it is still read.
                        EXPECT_EQ(p.survive->Record(), 0);
                        EXPECT_EQ(p.survive->Level(), 3);
                      }},
        WrongTypeCase{"UnknownMode", R"("clasic":{"type":9,"record":4})", "clasic.type",
                      [](auto& p) {
                        // An unknown mode number becomes Main, and the record beside it is kept.
                        EXPECT_EQ(p.clasic->type, GameTypes::Main);
                        EXPECT_EQ(p.clasic->Record(), 4);
                      }}),
    [](const auto& info) { return std::string(info.param.label); });

class SavedProgressNotARecord : public SavedProgressJson, public ::testing::WithParamInterface<std::string> {};

TEST_P(SavedProgressNotARecord, GivesNothingAndSaysWhy) {
  std::string error;
  // Failure is reported by an empty result together with a reason in the optional second argument;
  // the wording is left open.
  EXPECT_FALSE(SavedProgress::FromJson(GetParam(), &error));
  EXPECT_FALSE(error.empty());
}

// Valid JSON that is not an object is refused just like text that does not parse. The last string
// needs its explicit length of 12: without it the text would end before the zero byte, leaving the
// 11 characters of a readable record.
INSTANTIATE_TEST_SUITE_P(Progress, SavedProgressNotARecord,
                         ::testing::Values("", "   ", "not json", R"({"name":"Username-1")", R"({"balls":3}x)",
                                           "[1,2]", "42", "null", R"("Save")", std::string("{\"balls\":3}\0", 12)));

}  // namespace
