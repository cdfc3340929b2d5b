#pragma once
// SDL's software renderer tints a picture pixel by pixel as it blends it, several times slower
// than a plain blend, scales it through a surface of its drawn size on every frame, and fills a
// see-through rectangle the same slow way. A picture drawn at one size and tint in two frames
// running, or twice in one frame (a list's rows), is scaled and tinted once into a texture of
// that size, which later frames blend unscaled; a rectangle of one colour likewise becomes a
// strip of its colour. A size or tint that changes every frame (a growing panel, a fade) makes
// none. A plain blend rounds a little differently from SDL's tinted one (a channel may come out a
// level or two apart per blend), and a copy is the whole picture cut by a clip rectangle where
// SDL scales the part left anew (so a row under a list's edge no longer shifts as it scrolls).
//
// Only for software renderers: a GPU does all of this for nothing.
#include <compare>
#include <cstddef>
#include <map>

#include <SDL.h>

#include "platform/render/DrawList.h"

namespace engine {

class SteadyCopies {
 public:
  // Copies are kept in `targetFormat` (the drawing target's, or with an alpha channel added),
  // so that they blend onto the target by SDL's plain path. Does not take ownership of `target`.
  SteadyCopies(SDL_Renderer* target, Uint32 targetFormat);
  ~SteadyCopies();
  SteadyCopies(const SteadyCopies&) = delete;
  SteadyCopies& operator=(const SteadyCopies&) = delete;

  // Before `list` is drawn (nothing else waiting on the target): makes the copies whose size and
  // tint last, and returns what stands for each call, for DrawList::Replay.
  const DrawList::StandIns& Prepare(const DrawList& list);
  // A texture about to be destroyed: its copies go with it.
  void Forget(SDL_Texture* texture);
  size_t Count() const { return copies_.size(); }
  size_t Bytes() const { return bytes_; }

  // Copies left out of this many drawn frames in a row are freed; all of them stay within kMostBytes.
  static constexpr unsigned long long kIdleFrames = 8;
  static constexpr size_t kMostBytes = size_t{64} << 20;
  // A rectangle's copy is a strip of its colour this many rows tall at most.
  static constexpr int kStripRows = 64;

 private:
  struct Key {
    SDL_Texture* source;  // null: a rectangle of the colour
    Uint32 color;
    int w, h;
    auto operator<=>(const Key&) const = default;
  };
  struct Copy {
    SDL_Texture* texture = nullptr;
    unsigned long long used = 0;
  };
  SDL_Texture* Make(const Key& key, SDL_Color color);
  void Drop(std::map<Key, Copy>::iterator it);

  SDL_Renderer* target_;
  Uint32 format_;
  unsigned long long frame_ = 0;
  std::map<Key, Copy> copies_;
  std::map<Key, unsigned long long> seen_;  // the last frame each key was drawn in
  size_t bytes_ = 0;
  DrawList::StandIns standIns_;
};

}  // namespace engine
