#pragma once
// The size of the drawing surface in pixels; set by the backend.

namespace engine {

class Screen {
 public:
  static int width();
  static int height();
  static void SetSize(int width, int height);
};

}  // namespace engine
