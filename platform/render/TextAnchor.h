#pragma once
// Where text sits in its box (UI text) or around its point (world text).
#include <string>

namespace engine {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextAnchor {
  HAlign horizontal = HAlign::Center;
  VAlign vertical = VAlign::Middle;
  constexpr bool operator==(const TextAnchor&) const = default;

  // Accepts "center", "left", "top", "top-left", "upperRight", "MiddleCenter", "lower center", ...
  // A lone horizontal word keeps the vertical middle and the other way round. Throws
  // std::invalid_argument for anything else.
  static TextAnchor Parse(const std::string& text);
};

}  // namespace engine
