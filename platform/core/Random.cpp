#include "platform/core/Random.h"

#include <random>

namespace engine {
namespace {
std::mt19937& Generator() {
  static std::mt19937 generator(std::random_device{}());
  return generator;
}
}  // namespace

void Random::InitState(uint32_t seed) { Generator().seed(seed); }

int Random::Range(int lo, int hi) {
  if (hi <= lo) return lo;
  return std::uniform_int_distribution<int>(lo, hi - 1)(Generator());
}

float Random::Range(float lo, float hi) {
  if (hi <= lo) return lo;
  // Drawn on the closed interval: the upper end is a possible result.
  float t = static_cast<float>(Generator()()) / static_cast<float>(std::mt19937::max());
  return lo + (hi - lo) * t;
}

}  // namespace engine
