#pragma once
// The pieces of the level text format: rows, cells, which cells hold something, and the
// health numbers, read as leniently as the level files have always been read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace LevelText {

// Split at every occurrence of `separator`; empty pieces count, so "" is one empty piece.
std::vector<std::string_view> Split(std::string_view text, char separator);

// A cell holds an object when any of t T h d b s l | occurs in it and "null" does not.
bool IsFilled(std::string_view cell);

// A 32-bit decimal number with optional white space around it (carriage return included) and
// one leading sign; anything else, or a value outside 32 bits, reads as 0.
int32_t ParseHealth(std::string_view text);

// 32-bit arithmetic that wraps instead of overflowing.
inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace LevelText
