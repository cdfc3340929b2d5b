#include "platform/app/SurfaceBackend.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <SDL.h>

#include "platform/render/Renderer.h"

namespace engine {

SurfaceBackend::SurfaceBackend(int width, int height) : width_(width), height_(height) {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  target_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
  if (!target_) {
    if (surface_) SDL_FreeSurface(surface_);
    throw std::runtime_error(std::string("no software renderer: ") + SDL_GetError());
  }
  renderer_ = std::make_unique<Renderer>(target_, surface_->format->format);
}

SurfaceBackend::~SurfaceBackend() {
  renderer_.reset();
  SDL_DestroyRenderer(target_);
  SDL_FreeSurface(surface_);
}

bool SurfaceBackend::Present(Scene& scene) {
  if (!renderer_->Prepare(scene, 0, 0, width_, height_)) return false;
  FillBesideView(target_, {0, 0, width_, height_}, surface_->w, surface_->h);
  renderer_->DrawPrepared();
  SDL_RenderPresent(target_);
  ++presented_;
  return true;
}

void SurfaceBackend::Wait(double seconds, bool) { clock_ += std::max(0.0, seconds); }

void SurfaceBackend::Resize(int width, int height) {
  width_ = std::clamp(width, 1, surface_->w);
  height_ = std::clamp(height, 1, surface_->h);
  renderer_->Forget();
}

}  // namespace engine
