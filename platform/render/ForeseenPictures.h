#pragma once
// Pictures rasterised on threads of their own before they are seen. A list lays its rows out a
// screen ahead of the view, so a row's picture can be made while it is still out of sight, and
// the frame that scrolls it in takes it made instead of waiting a millisecond or more for it.
#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <SDL.h>

namespace engine {

class ForeseenPictures {
 public:
  using Key = std::pair<std::string, int>;  // the file, the width it is rasterised at
  using Rasteriser = SDL_Surface* (*)(const std::string& svg, int width);

  ForeseenPictures() = default;
  ~ForeseenPictures();  // waits for those in flight, and frees what they made
  ForeseenPictures(const ForeseenPictures&) = delete;
  ForeseenPictures& operator=(const ForeseenPictures&) = delete;

  // Rasterises a copy of `svg` on a thread of its own, unless `key` is under way or
  // kMostAtOnce are.
  void Start(const Key& key, const std::string& svg, Rasteriser rasterise);
  // What was made for `key` (null when it failed), waiting for it if need be; nothing when it
  // was not foreseen. The caller owns the surface.
  std::optional<SDL_Surface*> Take(const Key& key);
  // Hands each finished one to `take`, which owns its surface (null when it failed).
  void TakeFinished(const std::function<void(const Key&, SDL_Surface*)>& take);

  // A few at once: the rest are foreseen in a later frame, still well ahead of the view.
  static constexpr size_t kMostAtOnce = 2;

 private:
  std::map<Key, std::future<SDL_Surface*>> inFlight_;
};

}  // namespace engine
