#pragma once
// The kind of a board object. The names are the letters the level texts use.
#include <cstdint>
#include <optional>
#include <string_view>

enum class BlocksTypes : int32_t {
  s = 0,  // square block
  t = 1,  // triangle block
  T = 2,  // reversed triangle block
  h = 3,  // hexagon block
  b = 4,  // add-ball item
  l = 5,  // line item
  d = 6,  // destroy item
};

// The template of each kind, by its value.
inline constexpr const char* kBlockTemplates[] = {
    "Prefabs/Block",   "Prefabs/Triangle",  "Prefabs/TriangleR",    "Prefabs/Hexagon",
    "Prefabs/AddBall", "Prefabs/LineBlock", "Prefabs/DestroyBlock",
};

// A kind by its name or its decimal number, white space around it ignored. A number need not
// name a kind (any 32-bit value reads); anything else gives nothing.
std::optional<int32_t> ParseBlocksType(std::string_view text);
