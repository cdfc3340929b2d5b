#pragma once
// The static progress facade: holds the player's record, the palette, a shared scratch text
// builder and the registered play controller. Every read and change of progress goes through it.
#include <sstream>

class GameColors;
class TouchScript;

class Settings {
 public:
  Settings() = delete;

  static const GameColors& GetColors();
  // The play controller registered at start-up; null before that.
  static TouchScript* GetTouchScript();
  static void SetTouchScript(TouchScript* controller);
  static std::ostringstream& GetStringBuilder();
};
