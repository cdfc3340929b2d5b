/*
 * Makes picture handles without decoding any pixels, either through a cache shared by all path
 * lookups or from bytes held in memory. The extension of the handle's file name decides between
 * PNG and SVG, so a picture in memory gets an invented name with the extension its bytes call for.
 */
#include "platform/render/Sprite.h"

#include <array>
#include <atomic>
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

SpritePtr Sprite::FromMemory(std::string name, std::string bytes) {
  static std::atomic<unsigned long long> count{0};
  const bool svg = bytes.find("<svg") != std::string::npos;
  // A made-up file name: the renderer keeps its textures by it.
  const std::string file = "memory/" + std::to_string(++count) + "-" + name + (svg ? ".svg" : ".png");
  // The constructor takes the name from the made-up file, giving "3-logo" for "memory/3-logo.png",
  // so the caller's name is put back afterwards.
  auto sprite = std::make_shared<Sprite>(name, file);
  sprite->name_ = std::move(name);
  sprite->data_ = std::make_shared<const std::string>(std::move(bytes));
  return sprite;
}

bool Sprite::LooksLikePicture() const {
  std::string start;
  if (data_) {
    start = data_->substr(0, 512);
  } else {
    std::ifstream in(file_, std::ios::binary);
    std::array<char, 512> head{};
    in.read(head.data(), head.size());
    // A short or unopened file yields fewer than 512 bytes, down to none, so the zero padding
    // never enters the test.
    start.assign(head.data(), static_cast<size_t>(in.gcount()));
  }
  if (!IsVector()) return start.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
  return start.find("<svg") != std::string::npos;
}

}  // namespace engine
