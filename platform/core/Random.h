#pragma once
// Seedable random numbers: one generator for the game thread.
#include <cstdint>
#include <string>

namespace engine {

class Random {
 public:
  static void InitState(uint32_t seed);
  // Uniform integer from `minInclusive` up to but not including `maxExclusive`;
  // returns `minInclusive` when the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // Uniform float with both ends included.
  static float Range(float minInclusive, float maxInclusive);

  // The generator's whole state as text, and back: a game put aside and taken up again draws
  // the numbers it would have drawn. SetState leaves the generator as it was and returns false
  // for text that is not such a state.
  static std::string State();
  static bool SetState(const std::string& state);
  static bool IsState(const std::string& state);
};

}  // namespace engine
