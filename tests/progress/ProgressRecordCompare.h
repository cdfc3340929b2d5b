/*
 * Turns saved records into tuples and vectors that gtest can compare, so a failed expectation
 * points at the field that differs. ExpectSameRecord sends game slots through GameFields and the
 * two maps through LevelEntries and SkinEntries, which compares games by content and not by
 * pointer. FilledRecord supplies the sample record, and kEmptyGameJson is the text an empty slot
 * has in the expected JSON.
 */
#pragma once
// Field-by-field comparison of two records over everything that is persisted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "progress/GameRecordAccess.h"
#include "progress/SavedProgress.h"

namespace progress_test {

// An empty slot is persisted as a default game, so it compares as one.
inline auto GameFields(const Game* game) {
  // One default game stands in for every null pointer; being static, it outlives the reference
  // taken below.
  static const Game empty;
  const Game& g = game ? *game : empty;
  // The tuple holds copies, so it does not depend on the game's lifetime. The board is not part of
  // it.
  return std::make_tuple(GameRecordAccess::IsOpen(g), GameRecordAccess::Finished(g), static_cast<int32_t>(g.type),
                         GameRecordAccess::Level(g), GameRecordAccess::Stars(g), g.fileText,
                         GameRecordAccess::Record(g), GameRecordAccess::MaxPoint(g));
}

inline auto LevelEntries(const SerializableLevelDictionary& map) {
  // decltype does not run the call, so the null argument is harmless and the element type follows
  // GameFields.
  std::vector<std::pair<int32_t, decltype(GameFields(nullptr))>> out;
  for (const auto& [level, game] : map) out.emplace_back(level, GameFields(game.get()));
  return out;
}

inline std::vector<std::pair<std::string, std::string>> SkinEntries(const SerializableBallSkinDictionary& map) {
  return {map.begin(), map.end()};
}

// EXPECT checks let one call report several differing fields. The sprites userAvatar and userBall
// are not compared, as they have no place in the JSON.
inline void ExpectSameRecord(const SavedProgress& a, const SavedProgress& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.userAvatarName, b.userAvatarName);
  EXPECT_EQ(a.userBallName, b.userBallName);
  EXPECT_EQ(a.stars, b.stars);
  EXPECT_EQ(a.crystals, b.crystals);
  EXPECT_EQ(a.jsonDate, b.jsonDate);
  EXPECT_EQ(a.giftDay, b.giftDay);
  EXPECT_EQ(a.userKey, b.userKey);
  EXPECT_EQ(LevelEntries(a.mainGames), LevelEntries(b.mainGames));
  EXPECT_EQ(SkinEntries(a.ballSkins), SkinEntries(b.ballSkins));
  EXPECT_EQ(a.mainOpenedGamesCount, b.mainOpenedGamesCount);
  EXPECT_EQ(GameFields(a.survive.get()), GameFields(b.survive.get()));
  EXPECT_EQ(GameFields(a.h100.get()), GameFields(b.h100.get()));
  EXPECT_EQ(GameFields(a.gravity.get()), GameFields(b.gravity.get()));
  EXPECT_EQ(GameFields(a.forever.get()), GameFields(b.forever.get()));
  EXPECT_EQ(GameFields(a.clasic.get()), GameFields(b.clasic.get()));
  EXPECT_EQ(a.isMute, b.isMute);
  EXPECT_EQ(a.themeIsDark, b.themeIsDark);
  EXPECT_EQ(a.damageAllBooster, b.damageAllBooster);
  EXPECT_EQ(a.addBallsBooster, b.addBallsBooster);
  EXPECT_EQ(a.deleteLineBooster, b.deleteLineBooster);
  EXPECT_EQ(a.balls, b.balls);
}

// A record with every field away from its default, two levels, one skin and some empty slots.
inline SavedProgress FilledRecord() {
  SavedProgress p;
  // The quote and the backslash need escaping in JSON; the last two bytes are one UTF-8 character,
  // written unescaped.
  p.name = "Ann \"A\" \\ \xC3\xA9";
  p.userAvatarName = "002-fox";
  p.userBallName = "moon";
  p.stars = 5;
  p.crystals = -50;
  p.jsonDate = "06.03.2021";
  p.giftDay = 3;
  // The largest int32_t; one more is refused by the reader.
  p.userKey = 2147483647;
  auto first = std::make_shared<Game>(GameTypes::Main, 1, "s1;t2\nb;;d", false);
  GameRecordAccess::SetMaxPoint(*first, 30);
  first->SetRecord(40);
  first->SetFinished(true);
  p.mainGames.Add(1, first);
  p.mainGames.Add(2, std::make_shared<Game>(GameTypes::Main, 2, false));
  p.ballSkins.Add("moon", "Icons/png/moon");
  p.mainOpenedGamesCount = 2;
  p.survive = std::make_shared<Game>(GameTypes::Survive, 1, true);
  p.survive->SetRecord(77);
  p.clasic = std::make_shared<Game>(GameTypes::Classic, 1, true);
  p.isMute = true;
  p.themeIsDark = true;
  p.damageAllBooster = 1;
  p.addBallsBooster = 2;
  p.deleteLineBooster = 3;
  p.balls = 21;
  return p;
}

inline const char* kEmptyGameJson =
    R"({"isOpen":false,"finished":false,"type":0,"level":0,"stars":0,"fileText":"","record":0,"maxPoint":0})";

}  // namespace progress_test
