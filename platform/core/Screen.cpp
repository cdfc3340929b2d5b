#include "platform/core/Screen.h"

namespace engine {
namespace {
int screenWidth = 1080, screenHeight = 1920;
}

int Screen::width() { return screenWidth; }
int Screen::height() { return screenHeight; }
void Screen::SetSize(int w, int h) {
  screenWidth = w > 0 ? w : 1;
  screenHeight = h > 0 ? h : 1;
}

}  // namespace engine
