#pragma once
// Sounds by resource path (.wav or .ogg under content/), and the audio device they play on.
// Without a device (headless, or none could be opened) everything still keeps its state, only
// silently.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct Mix_Chunk;

namespace engine {

class AudioClip;
using AudioClipPtr = std::shared_ptr<const AudioClip>;

class AudioClip {
 public:
  // Cached per path; null, with a logged error, when there is no such sound.
  static AudioClipPtr Load(std::string_view path);

  const std::string& name() const { return name_; }  // the file name without extension
  const std::string& path() const { return path_; }
  const std::filesystem::path& file() const { return file_; }
  // Seconds; 0 when it cannot be told without a device (an .ogg before one is open). Measured
  // when first asked: a scene names many sounds, and reading each would hold up its loading.
  float length() const;

  // The decoded samples, loaded on first use while a device is open; null otherwise.
  Mix_Chunk* Chunk() const;

  AudioClip(std::string path, std::filesystem::path file);
  ~AudioClip();
  AudioClip(const AudioClip&) = delete;
  AudioClip& operator=(const AudioClip&) = delete;

 private:
  friend class AudioDevice;
  void FreeChunk() const;
  std::string name_, path_;
  std::filesystem::path file_;
  mutable std::optional<float> length_;
  mutable Mix_Chunk* chunk_ = nullptr;
  mutable bool failed_ = false;
};

class AudioDevice {
 public:
  // Opens the default output through SDL_mixer; false (logged) when there is none.
  static bool Open();
  static void Close();
  static bool IsOpen();
  // How many times a device has been opened: a source started before the last opening (the
  // game opens it after its first frame) starts to sound on it.
  static int Openings();
  static constexpr int kChannels = 32;
};

}  // namespace engine
