#include "platform/render/Sprite.h"

#include "platform/scene/ResourceCache.h"

namespace engine {

Sprite::Sprite(std::string path, std::filesystem::path file)
    : name_(file.stem().string()), path_(std::move(path)), file_(std::move(file)) {}

SpritePtr Sprite::Load(std::string_view path) {
  static ResourceCache<Sprite> cache;
  return cache.Load(path, {".png", ".svg"}, "Sprite");
}

}  // namespace engine
