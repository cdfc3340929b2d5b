#include "platform/render/ForeseenPictures.h"

#include <chrono>
#include <system_error>

namespace engine {

ForeseenPictures::~ForeseenPictures() {
  for (auto& [key, raster] : inFlight_)
    if (SDL_Surface* s = raster.get()) SDL_FreeSurface(s);
}

void ForeseenPictures::Start(const Key& key, const std::string& svg, Rasteriser rasterise) {
  if (inFlight_.size() >= kMostAtOnce || inFlight_.count(key)) return;
  try {
    inFlight_.emplace(key, std::async(std::launch::async, [svg, width = key.second, rasterise] { return rasterise(svg, width); }));
  } catch (const std::system_error&) {
    // No thread to be had: the picture is made when it is seen, as it would have been.
  }
}

std::optional<SDL_Surface*> ForeseenPictures::Take(const Key& key) {
  auto it = inFlight_.find(key);
  if (it == inFlight_.end()) return std::nullopt;
  SDL_Surface* made = it->second.get();
  inFlight_.erase(it);
  return made;
}

void ForeseenPictures::TakeFinished(const std::function<void(const Key&, SDL_Surface*)>& take) {
  for (auto it = inFlight_.begin(); it != inFlight_.end();) {
    if (it->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      ++it;
      continue;
    }
    take(it->first, it->second.get());
    it = inFlight_.erase(it);
  }
}

}  // namespace engine
