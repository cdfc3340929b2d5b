#include "progress/Settings.h"

#include "board/GameColors.h"

namespace {
TouchScript* touchScript = nullptr;
}

const GameColors& Settings::GetColors() {
  static const GameColors colors;
  return colors;
}

TouchScript* Settings::GetTouchScript() { return touchScript; }
void Settings::SetTouchScript(TouchScript* controller) { touchScript = controller; }

std::ostringstream& Settings::GetStringBuilder() {
  static std::ostringstream builder;
  return builder;
}
