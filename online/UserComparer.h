#pragma once
// Orders two players' records by one leaderboard category.
#include <cstdint>
#include <string>

class SavedProgress;

class UserComparer {
 public:
  explicit UserComparer(std::string type);

  // "h100", "clasic", "stars", "forever", "survive", "gravity"; "mainGames" (with the s) for
  // the opened levels; any other key, "mainGame" included, for the stars.
  std::string type;

  // -1, 0 or 1 as x's value is below, equal to or above y's; 0 when either record is missing.
  int Compare(const SavedProgress* x, const SavedProgress* y) const;
  // -1, 0 or 1 as x is below, equal to or above y; 0 when either is 0.
  int Compare(int32_t x, int32_t y) const;
};
