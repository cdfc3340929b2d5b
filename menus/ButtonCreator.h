#pragma once
// Builds the level grid and the avatar strip from templates and keeps the level buttons, by
// which the play controller finds and refreshes a level's button.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Sprite.h"
#include "platform/scene/GameObject.h"

namespace engine {
class Button;
class Image;
}  // namespace engine

class ButtonCreator {
 public:
  ButtonCreator() = delete;

  // The level buttons in grid order. Each has the level number as the label of its first child.
  static std::vector<engine::GameObjectPtr> levelButtons;

  // A copy of the template under `panel` at `position`, showing `icon`, labelled `text`, with
  // `method` run on a click. Throws when the template is missing or has no Image or Button.
  static engine::GameObjectPtr CreateButton(const std::string& ButtonRes, engine::GameObject* panel,
                                            engine::Vector3 position, const std::string& text,
                                            std::function<void()> method, engine::SpritePtr icon);
  // One button per level text under "Levels/", in natural order of their names, four to a row,
  // under `mainPanel`/"Main"/"Panel". A level whose game is not stored yet is stored closed.
  static void LoadMainLevelButtons(const std::string& buttonPath, engine::GameObject* mainPanel);
  // The button of that level, or null when the level has none.
  static engine::Button* GetLevelButton(int32_t level);
  // After a game of that level ended: its icon follows its stars, and a finished level opens
  // the next one.
  static void UpdateLevelButton(int32_t level);
  // One button per picture under "Avatars/png/", in a row under the first child of
  // "UserImagesSlider"; a click makes it the player's avatar, shown on both images.
  static void LoadAvatarButtons(const std::string& buttonPath, engine::Button* main_IconButton,
                                engine::Image* userLogo);
};
