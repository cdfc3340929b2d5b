#pragma once
// Builds the level grid, the avatar strip and the leaderboard's rows from templates, and keeps
// the level buttons, by which the play controller finds and refreshes a level's button.
#include <cstddef>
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
  // Levels go by number: a number with no text is logged and skipped, and a level is locked
  // only while the nearest shipped level below it is not finished.
  static void LoadMainLevelButtons(const std::string& buttonPath, engine::GameObject* mainPanel);
  // The button of that level, or null when the level has none.
  static engine::Button* GetLevelButton(int32_t level);
  // The button of the next shipped level after that one (skipping missing numbers), or null.
  static engine::Button* GetNextLevelButton(int32_t level);
  // The menu root, the object a level started from the grid hides: the first child of
  // "BallGame", or null.
  static engine::GameObject* MenuRoot();
  // After a game of that level ended: its icon follows its stars, and a finished level opens
  // the next shipped one.
  static void UpdateLevelButton(int32_t level);
  // One button per picture under "Avatars/png/", in a row under the first child of
  // "UserImagesSlider"; a click makes it the player's avatar, shown on both images.
  static void LoadAvatarButtons(const std::string& buttonPath, engine::Button* main_IconButton,
                                engine::Image* userLogo);

  // The template of a leaderboard row; places 1 to 3 have their own, at this path followed by
  // the place ("Prefabs/RatingItem1"). A row's children: the place (a text, written from place 4
  // on), the avatar (an image), the name and the value (texts).
  static std::string prefabDir;
  // The leaderboard table, "RatingContent": taken from the menu when first needed, and again
  // when the one taken has gone with its scene.
  static engine::GameObjectPtr ratingTable;
  // What `ratingTable` was last built with: the category and how many places it got.
  struct RatingShown {
    std::string category;
    size_t rows = 0;
  };
  static RatingShown ratingShown;

  // Removes every row (at the end of the frame) and shrinks the table by a row's height for
  // each place it was grown by.
  static void RemoveRatingPanels();
  // The ranking in `type`, best first, one row's height per place: the table grows by a row
  // for every place and shows its top. Rows exist only for the places in view and a screen's
  // worth on each side (ShowRatingRowsInView), so a board of any length costs a few dozen rows.
  static void GetRatingPanels(const std::string& type);
  // Fills rows for the places now in view and a screen's worth on each side, reusing the rows
  // of places that left it; nothing when that window has not moved.
  static void ShowRatingRowsInView();
};
