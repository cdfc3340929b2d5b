#pragma once
// An endless game (Classic or Survive) put aside while its board was at rest, kept in the device
// store beside the player's record (never inside it: the record travels to the online database),
// so that the next start of the game can take it up where it was.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/GameTypes.h"
#include "platform/core/Math.h"

struct EndlessGameState {
  static constexpr const char* kStoreKey = "EndlessGame";
  // The format this game writes; a later one is not read.
  static constexpr int kFormat = 1;

  // A block or item of the board, as it stands under the play controller's object.
  struct Piece {
    std::string kind;  // the level texts' letter: s, t, T, h (blocks), b, l, d (items)
    int32_t health = 0;  // 0 for items
    engine::Vector3 position;
    engine::Vector3 scale{1, 1, 1};
  };

  GameTypes mode = GameTypes::Classic;
  int32_t score = 0;
  int32_t turn = 1;         // the volley in play, from 1
  float seconds = 0;        // game time played
  int32_t extraBalls = 0;   // a booster's balls, waiting for the next volley
  engine::Vector3 launcher;
  float nextSpawn = 0;      // Survive: game seconds until its next spawn
  std::vector<Piece> pieces;
  std::string random;       // the random numbers' state, so that the game draws what it would have

  std::string ToJson() const;
  // Null, with the reason, for a text that is not a whole state of a format this game reads.
  static std::optional<EndlessGameState> FromJson(const std::string& text, std::string* reason);

  // The mode's name as the game shows it ("Classic", "Survive").
  static std::string ModeName(GameTypes mode);
};
