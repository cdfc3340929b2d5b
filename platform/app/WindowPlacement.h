#pragma once
// The window's place and size from one run to the next: four numbers in a small text file.
#include <optional>
#include <string>

namespace engine {

struct WindowPlacement {
  int x = 0, y = 0, width = 0, height = 0;  // screen points
  bool operator==(const WindowPlacement&) const = default;
};

// Nothing when the file is missing or does not hold a sensible placement.
std::optional<WindowPlacement> ReadWindowPlacement(const std::string& file);
void WriteWindowPlacement(const std::string& file, const WindowPlacement& placement);

}  // namespace engine
