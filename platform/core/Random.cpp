#include "platform/core/Random.h"

#include <optional>
#include <random>
#include <sstream>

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

std::string Random::State() {
  std::ostringstream out;
  out << Generator();
  return out.str();
}

namespace {
std::optional<std::mt19937> Read(const std::string& state) {
  std::istringstream in(state);
  std::mt19937 read;
  in >> read;
  if (in.fail()) return std::nullopt;
  // Nothing may follow the state but white space.
  in >> std::ws;
  if (!in.eof()) return std::nullopt;
  return read;
}
}  // namespace

bool Random::SetState(const std::string& state) {
  const auto read = Read(state);
  if (read) Generator() = *read;
  return read.has_value();
}

bool Random::IsState(const std::string& state) { return Read(state).has_value(); }

}  // namespace engine
