// The leaderboard's quick reading of a record agrees with the full reading of the record
// wherever it answers, and leaves to the full reading whatever that one treats specially.
#include <gtest/gtest.h>

#include <string>

#include "online/CategoryValue.h"
#include "online/RecordNumbers.h"
#include "platform/core/Log.h"
#include "progress/SavedProgress.h"

namespace {

const char* const kCategories[] = {"mainGame", "stars", "clasic", "survive", "gravity", "forever", "h100"};

// What the full reading gives, in the quick reading's form; nullopt when it is not a record.
std::optional<RecordNumbers> Full(const std::string& json) {
  auto record = SavedProgress::FromJson(json);
  if (!record) return std::nullopt;
  RecordNumbers numbers{record->name, record->userAvatarName, {}};
  for (size_t i = 0; i < 7; ++i) numbers.values[i] = CategoryValue(*record, kCategories[i], "mainGame");
  return numbers;
}

void ExpectSame(const RecordNumbers& quick, const RecordNumbers& full) {
  EXPECT_EQ(quick.name, full.name);
  EXPECT_EQ(quick.logo, full.logo);
  EXPECT_EQ(quick.values, full.values);
}

}  // namespace

TEST(RecordNumbersTest, PlainRecordsAreReadQuicklyAndAsTheFullReadingReadsThem) {
  engine::Log::SetEcho(false);
  const std::string cases[] = {
      R"({})",
      R"({"name":"Ana","userAvatarName":"002-fox","stars":12,"mainOpenedGamesCount":7})",
      R"({"name":"Zoë","stars":-3,"clasic":{"type":4,"level":1,"record":950},"h100":{"record":2147483647}})",
      R"({"survive":{"record":0,"extra":[1,{"x":null}]},"gravity":{},"forever":{"record":-2147483648}})",
      R"( {"mainGames":{"keyData":[1,2],"valueData":[{"record":5},{"record":"odd"}]},"name":"Bo"} )",
      R"({"unknown":{"deep":[[[[1]]]]},"name":"Cy","name2":3})",
  };
  RecordNumbersReader reader;
  for (const auto& json : cases) {
    SCOPED_TRACE(json);
    auto quick = reader.Read(json);
    auto full = Full(json);
    ASSERT_TRUE(quick) << "a plain record is read the quick way";
    ASSERT_TRUE(full);
    ExpectSame(*quick, *full);
  }
}

TEST(RecordNumbersTest, WhatTheFullReadingJudgesIsLeftToIt) {
  engine::Log::SetEcho(false);
  const std::string cases[] = {
      R"([1,2])",                                        // not an object
      R"("text")",                                       //
      R"({"name":"Ana",})",                              // not JSON
      R"({"name":"\u0041na"})",                          // an escape the two readers might decode apart
      R"({"name":"Ana","name":"Bo"})",                   // a repeated key
      R"({"stars":1.0})",                                // a number that is not an integer
      R"({"stars":3000000000})",                         // beyond 32 bits
      R"({"stars":"7"})",                                // a text for a number
      R"({"userAvatarName":7})",                         //
      R"({"clasic":[1]})",                               // a game that is not an object
      R"({"clasic":{"record":true}})",                   //
      R"({"clasic":{"record":1,"record":2}})",           //
      R"({"clasic":{"record":1},"clasic":{"record":2}})",
      std::string(40, '[') + std::string(40, ']'),       // deeper than the quick reading goes
      "{\"name\":\"\xff\"}",                             // not UTF-8
  };
  RecordNumbersReader reader;
  for (const auto& json : cases) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(reader.Read(json));
  }
}
