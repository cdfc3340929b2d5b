#include "platform/app/WindowPlacement.h"

#include <filesystem>
#include <fstream>

#include "platform/core/Log.h"

namespace engine {

std::optional<WindowPlacement> ReadWindowPlacement(const std::string& file) {
  std::ifstream in(file);
  WindowPlacement p;
  if (!(in >> p.x >> p.y >> p.width >> p.height)) return std::nullopt;
  // A window larger than any screen, or one too small to use, is not worth bringing back.
  constexpr int kLargest = 16384;
  if (p.width < 90 || p.height < 160 || p.width > kLargest || p.height > kLargest) return std::nullopt;
  if (p.x < -kLargest || p.x > kLargest || p.y < -kLargest || p.y > kLargest) return std::nullopt;
  return p;
}

void WriteWindowPlacement(const std::string& file, const WindowPlacement& p) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
  std::ofstream out(file, std::ios::trunc);
  out << p.x << ' ' << p.y << ' ' << p.width << ' ' << p.height << '\n';
  if (!out) Log::Info("The window's place could not be kept in " + file);
}

}  // namespace engine
