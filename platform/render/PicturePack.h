#pragma once
// The rasters of the first frame shown, kept in one file from one start to the next, so that a
// returning player's first frame needs no rasterising: they are read on a thread of their own
// while the scene loads.
//
// A raster is found by a key made from everything it is made from (the picture's text, its
// size, the version of what rasterised it). After the first frame the rasters it showed are
// written as the new file, on a thread of their own, unless they are the ones read. The file is
// written whole beside the old one and then put in its place, so a stop never leaves half a
// file; a file that is damaged or of another version is logged and its pictures made anew.
//
// Not thread-safe: one thread finds and keeps; the reading and writing threads are its own.
#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine {

class PicturePack {
 public:
  // Starts reading `file`; an empty name is a pack that never keeps anything.
  explicit PicturePack(std::string file);
  ~PicturePack();  // waits for the reading and writing
  PicturePack(const PicturePack&) = delete;
  PicturePack& operator=(const PicturePack&) = delete;

  static uint64_t Key(std::string_view recipe);

  // A surface of the raster kept under `key`, or null; waits for the reading the first time. Its
  // pixels are the pack's: it is to be freed before FirstFrameShown.
  SDL_Surface* Find(uint64_t key);
  // Whether rasters kept now go to the file: there is one, and the first frame is not shown yet.
  bool Keeping() const { return !file_.empty() && !shown_; }
  // Takes a copy of `raster` under `key` for the file written after the first frame.
  void Keep(uint64_t key, const SDL_Surface* raster);
  // The first frame is shown: writes what was kept, unless that is what was read. Later calls,
  // and Keep after the first, do nothing.
  void FirstFrameShown();

  // The file's layout, for its tests.
  static constexpr char kMagic[8] = {'B', 'G', 'P', 'A', 'C', 'K', '0', '1'};

 private:
  struct Raster {
    uint32_t format = 0;
    int width = 0, height = 0;
    const uint8_t* pixels = nullptr;  // rows of width * 4 bytes
    std::shared_ptr<const void> owner;  // what holds them: the file's mapping, or a copy
  };
  void Read();
  void Write(std::map<uint64_t, Raster> rasters) const;
  void WaitForReading();

  std::string file_;
  std::thread reader_, writer_;
  std::map<uint64_t, Raster> read_, kept_;
  bool damaged_ = false;  // something read could not be used: write anew even if nothing changed
  size_t keptBytes_ = 0;
  static constexpr size_t kMostBytes = size_t{64} << 20;
  bool keptNew_ = false;  // a raster kept was not among those read
  bool shown_ = false;
};

}  // namespace engine
