#pragma once
// The game's palette: theme colours, level-button label colours, the aim line colour, the two
// backgrounds and the block sprites by kind and health. Fixed after construction.
#include <string>

#include "platform/core/Math.h"
#include "platform/render/Sprite.h"

class GameColors {
 public:
  GameColors() = default;

  const engine::Color lightBlue = engine::Color::FromBytes(8, 97, 157, 255);
  const engine::Color darkBlue = engine::Color::FromBytes(27, 56, 124, 255);
  const engine::Color white{1, 1, 1, 1};
  const engine::Color yellow = engine::Color::FromBytes(255, 209, 92, 255);
  const engine::Color red = engine::Color::FromBytes(228, 70, 82, 255);
  const engine::Color lightBlueDark = engine::Color::FromBytes(4, 51, 83, 255);
  const engine::Color darkBlueDark = engine::Color::FromBytes(0, 16, 54, 255);
  const engine::Color blockColorShowed{0, 0, 0, 1};
  // Components of 255 rather than 1 and no alpha: a locked level's label is invisible.
  const engine::Color blockColorHidden{255, 255, 255, 0};
  const std::string lightBground = "BG/light";
  const std::string darkBground = "BG/dark";

  engine::SpritePtr GetMainBG(bool isDark) const;
  engine::SpritePtr GetBlockSprite(const std::string& type, int health) const;
  // The resource path GetBlockSprite loads; empty for kinds without a picture.
  std::string BlockSpritePath(const std::string& type, int health) const;

 private:
  const std::string redCube = "Figures/red_cube";
  const std::string yellowCube = "Figures/yellow_cube";
  const std::string grayCube = "Figures/grey_cube";
  const std::string whiteCube = "Figures/white_cube";
  const std::string redTring = "Figures/red_triangle";
  const std::string yellowTring = "Figures/yellow_triangle";
  const std::string grayTring = "Figures/grey_triangle";
  const std::string whiteTring = "Figures/white_triangle";
  const std::string redHex = "Figures/red_hexagon";
  const std::string yellowHex = "Figures/yellow_hexagon";
  const std::string grayHex = "Figures/grey_hexagon";
  const std::string whiteHex = "Figures/white_hexagon";
};
