#pragma once
// Seedable random numbers: one generator for the game thread.
#include <cstdint>

namespace engine {

class Random {
 public:
  static void InitState(uint32_t seed);
  // Uniform integer from `minInclusive` up to but not including `maxExclusive`;
  // returns `minInclusive` when the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // Uniform float with both ends included.
  static float Range(float minInclusive, float maxInclusive);
};

}  // namespace engine
