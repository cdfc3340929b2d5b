#pragma once
// Reads and writes the persisted private fields of a Game, for the saved-progress reader and
// writer (and for tests that need a game in a given state).
#include <cstdint>

#include "board/Game.h"

struct GameRecordAccess {
  static bool IsOpen(const Game& g) { return g.isOpen; }
  static bool Finished(const Game& g) { return g.finished; }
  static int32_t Level(const Game& g) { return g.level; }
  static int32_t Stars(const Game& g) { return g.stars; }
  static int32_t Record(const Game& g) { return g.record; }
  static int32_t MaxPoint(const Game& g) { return g.maxPoint; }

  // Raw stores: none of the constructor's or setters' rules apply, the text is the authority.
  static void SetIsOpen(Game& g, bool v) { g.isOpen = v; }
  static void SetFinished(Game& g, bool v) { g.finished = v; }
  static void SetLevel(Game& g, int32_t v) { g.level = v; }
  static void SetStars(Game& g, int32_t v) { g.stars = v; }
  static void SetRecord(Game& g, int32_t v) { g.record = v; }
  static void SetMaxPoint(Game& g, int32_t v) { g.maxPoint = v; }
};
