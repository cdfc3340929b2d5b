#pragma once
// A picture resource (PNG or SVG) by path. Loading only finds the file; pixels are decoded
// by the renderer the first time the sprite is drawn.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Sprite;
using SpritePtr = std::shared_ptr<const Sprite>;

class Sprite {
 public:
  // Cached per path; null, with a logged error, when there is no such picture.
  static SpritePtr Load(std::string_view path);
  // A picture that is not a file: its PNG or SVG bytes as they arrived (an ad's artwork). Each
  // one is a picture of its own to the renderer, whatever its name.
  static SpritePtr FromMemory(std::string name, std::string bytes);

  const std::string& name() const { return name_; }  // the file name without extension
  const std::string& path() const { return path_; }  // the resource path it was loaded by
  const std::filesystem::path& file() const { return file_; }
  bool IsVector() const { return file_.extension() == ".svg"; }
  // The picture's bytes when it is held in memory; null for a file.
  const std::string* Data() const { return data_.get(); }
  // Whether the file starts as a PNG or an SVG picture does: a cheap test that catches an
  // empty, truncated-to-nothing or mislabelled file before it is put on show.
  bool LooksLikePicture() const;

  Sprite(std::string path, std::filesystem::path file);

 private:
  std::string name_, path_;
  std::filesystem::path file_;
  std::shared_ptr<const std::string> data_;
};

}  // namespace engine
