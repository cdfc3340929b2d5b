#pragma once
// No window: a fixed screen size, no drawing, input only as tests inject it.
#include "platform/app/Backend.h"

namespace engine {

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend(int width = 1080, int height = 1920) : width_(width), height_(height) {}
  int ScreenWidth() const override { return width_; }
  int ScreenHeight() const override { return height_; }
  void PollEvents(InputState&, AppEvents&) override {}
  bool Present(Scene&) override { return false; }
  double Seconds() const override { return 0; }

 private:
  int width_, height_;
};

}  // namespace engine
