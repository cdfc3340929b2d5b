#pragma once
// No window: each frame is drawn by the real renderer into an off-screen software surface, as
// the program draws where there is no GPU, and shown (counted) only when its picture changed.
// Its clock runs by hand: a Wait moves it on by the time waited. Benchmarks and tests of the
// drawing and of the real-time loop run on it; input comes as they inject it.
#include <memory>

#include "platform/app/Backend.h"

struct SDL_Surface;
struct SDL_Renderer;

namespace engine {

class Renderer;

class SurfaceBackend : public Backend {
 public:
  // Throws std::runtime_error when no software renderer can be made.
  SurfaceBackend(int width, int height);
  ~SurfaceBackend() override;
  SurfaceBackend(const SurfaceBackend&) = delete;
  SurfaceBackend& operator=(const SurfaceBackend&) = delete;

  int ScreenWidth() const override { return width_; }
  int ScreenHeight() const override { return height_; }
  void PollEvents(InputState&, AppEvents&) override {}
  bool Present(Scene& scene) override;
  double Seconds() const override { return clock_; }
  void Wait(double seconds, bool untilEvent) override;

  // The window made smaller (up to the size it was made with); drawn afresh.
  void Resize(int width, int height);
  void Advance(double seconds) { clock_ += seconds; }
  int Presented() const { return presented_; }
  SDL_Surface* surface() const { return surface_; }
  Renderer& renderer() const { return *renderer_; }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* target_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  int width_, height_;
  double clock_ = 0;
  int presented_ = 0;
};

}  // namespace engine
