#pragma once
// One player's line of the leaderboard.
#include <cstdint>
#include <string>

struct RatingEntry {
  std::string name;
  std::string logo;  // the avatar's picture name under "Avatars/png/"
  int32_t value = 0;

  bool operator==(const RatingEntry&) const = default;
};
