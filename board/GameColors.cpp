#include "board/GameColors.h"

namespace {
// Health bands: up to 9, 10 to 49, 50 to 98, 99 and more.
const std::string& ByHealth(int health, const std::string& grey, const std::string& red, const std::string& yellow,
                            const std::string& white) {
  if (health <= 9) return grey;
  if (health <= 49) return red;
  if (health <= 98) return yellow;
  return white;
}
}  // namespace

engine::SpritePtr GameColors::GetMainBG(bool isDark) const {
  return engine::Sprite::Load(isDark ? darkBground : lightBground);
}

std::string GameColors::BlockSpritePath(const std::string& type, int health) const {
  if (type == "s") return ByHealth(health, grayCube, redCube, yellowCube, whiteCube);
  if (type == "t" || type == "T") return ByHealth(health, grayTring, redTring, yellowTring, whiteTring);
  if (type == "h") return ByHealth(health, grayHex, redHex, yellowHex, whiteHex);
  return {};
}

engine::SpritePtr GameColors::GetBlockSprite(const std::string& type, int health) const {
  std::string path = BlockSpritePath(type, health);
  return path.empty() ? nullptr : engine::Sprite::Load(path);
}
