#include "platform/render/SteadyCopies.h"

#include <algorithm>
#include <vector>

namespace engine {
namespace {
Uint32 Packed(SDL_Color c) {
  return static_cast<Uint32>(c.r) << 24 | static_cast<Uint32>(c.g) << 16 | static_cast<Uint32>(c.b) << 8 | c.a;
}
}  // namespace

SteadyCopies::SteadyCopies(SDL_Renderer* target, Uint32 targetFormat)
    : target_(target), format_(static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888)) {
  if (SDL_ISPIXELFORMAT_ALPHA(targetFormat) && SDL_BYTESPERPIXEL(targetFormat) == 4) format_ = targetFormat;
}

SteadyCopies::~SteadyCopies() {
  for (auto& [key, copy] : copies_) SDL_DestroyTexture(copy.texture);
}

void SteadyCopies::Drop(std::map<Key, Copy>::iterator it) {
  SDL_DestroyTexture(it->second.texture);
  bytes_ -= static_cast<size_t>(it->first.w) * it->first.h * 4;
  copies_.erase(it);
}

void SteadyCopies::Forget(SDL_Texture* texture) {
  for (auto it = copies_.begin(); it != copies_.end();) {
    auto next = std::next(it);
    if (it->first.source == texture) Drop(it);
    it = next;
  }
  std::erase_if(seen_, [&](const auto& entry) { return entry.first.source == texture; });
}

SDL_Texture* SteadyCopies::Make(const Key& key, SDL_Color color) {
  const size_t bytes = static_cast<size_t>(key.w) * key.h * 4;
  if (bytes_ + bytes > kMostBytes) return nullptr;
  SDL_Texture* copy = SDL_CreateTexture(target_, format_, SDL_TEXTUREACCESS_TARGET, key.w, key.h);
  if (!copy) return nullptr;
  SDL_Texture* before = SDL_GetRenderTarget(target_);
  bool made = SDL_SetRenderTarget(target_, copy) == 0;
  if (made && key.source) {
    // Scaled and tinted as the frame would, written whole (no blending).
    SDL_SetTextureColorMod(key.source, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(key.source, color.a);
    SDL_SetTextureBlendMode(key.source, SDL_BLENDMODE_NONE);
    made = SDL_RenderCopy(target_, key.source, nullptr, nullptr) == 0;
    SDL_SetTextureBlendMode(key.source, SDL_BLENDMODE_BLEND);
  } else if (made) {
    SDL_SetRenderDrawColor(target_, color.r, color.g, color.b, color.a);
    made = SDL_RenderClear(target_) == 0;
  }
  SDL_SetRenderTarget(target_, before);
  if (!made) {
    SDL_DestroyTexture(copy);
    return nullptr;
  }
  SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
  bytes_ += bytes;
  copies_[key] = {copy, frame_};
  return copy;
}

const DrawList::StandIns& SteadyCopies::Prepare(const DrawList& list) {
  ++frame_;
  standIns_.assign(list.Size(), nullptr);
  struct Call {
    size_t index;
    Key key;
    SDL_Color color;
  };
  std::vector<Call> calls;
  std::map<Key, int> times;
  DrawList::Upright u;
  for (size_t i = 0; i < list.Size(); ++i)
    if (list.UprightAt(i, u)) {
      const Key key{u.texture, Packed(u.color), u.dst.w, u.texture ? u.dst.h : std::min(u.dst.h, kStripRows)};
      calls.push_back({i, key, u.color});
      ++times[key];
    }
  for (const Call& call : calls) {
    auto it = copies_.find(call.key);
    SDL_Texture* copy = nullptr;
    if (it != copies_.end()) {
      copy = it->second.texture;
      it->second.used = frame_;
    } else {
      const auto seen = seen_.find(call.key);
      if (times[call.key] > 1 || (seen != seen_.end() && seen->second + 1 >= frame_)) copy = Make(call.key, call.color);
    }
    seen_[call.key] = frame_;
    standIns_[call.index] = copy;
  }
  for (auto it = copies_.begin(); it != copies_.end();) {
    auto next = std::next(it);
    if (frame_ - it->second.used > kIdleFrames) Drop(it);
    it = next;
  }
  std::erase_if(seen_, [&](const auto& entry) { return entry.second + 1 < frame_; });
  return standIns_;
}

}  // namespace engine
