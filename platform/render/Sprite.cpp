#include "platform/render/Sprite.h"

#include <array>
#include <fstream>
#include <string>

#include "platform/scene/ResourceCache.h"

namespace engine {

Sprite::Sprite(std::string path, std::filesystem::path file)
    : name_(file.stem().string()), path_(std::move(path)), file_(std::move(file)) {}

SpritePtr Sprite::Load(std::string_view path) {
  static ResourceCache<Sprite> cache;
  return cache.Load(path, {".png", ".svg"}, "Sprite");
}

bool Sprite::LooksLikePicture() const {
  std::ifstream in(file_, std::ios::binary);
  std::array<char, 512> head{};
  in.read(head.data(), head.size());
  const std::string start(head.data(), static_cast<size_t>(in.gcount()));
  if (!IsVector()) return start.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
  return start.find("<svg") != std::string::npos;
}

}  // namespace engine
