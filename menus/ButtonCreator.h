#pragma once
// Builds the level grid (and the avatar strip) from templates and keeps the level buttons, by
// which the play controller finds and refreshes a level's button.
#include <cstdint>

namespace engine {
class Button;
}

class ButtonCreator {
 public:
  ButtonCreator() = delete;

  // The button of that level, or null when the level has none.
  static engine::Button* GetLevelButton(int32_t level);
  // After a game of that level ended: its icon follows its stars, and a finished level opens
  // the next one.
  static void UpdateLevelButton(int32_t level);
};
