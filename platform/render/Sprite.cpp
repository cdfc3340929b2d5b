#include "platform/render/Sprite.h"

#include <map>

#include "platform/core/Log.h"
#include "platform/scene/Resources.h"

namespace engine {

Sprite::Sprite(std::string path, std::filesystem::path file)
    : name_(file.stem().string()), path_(std::move(path)), file_(std::move(file)) {}

SpritePtr Sprite::Load(std::string_view path) {
  static std::map<std::string, SpritePtr, std::less<>> cache;
  if (auto it = cache.find(path); it != cache.end() && it->second->file().parent_path().string().starts_with(Resources::Root().string()))
    return it->second;
  auto file = Resources::Locate(path, {".png", ".svg"});
  if (!file) {
    Log::Error("Sprite not found: \"" + std::string(path) + "\"");
    return nullptr;
  }
  auto sprite = std::make_shared<const Sprite>(std::string(path), *file);
  cache[std::string(path)] = sprite;
  return sprite;
}

}  // namespace engine
