#pragma once
// Makes every block and item of the board from its kind's template.
#include <cstdint>
#include <string>

#include "platform/core/Math.h"
#include "platform/scene/GameObject.h"

class BlockGenerator {
 public:
  BlockGenerator() = delete;

  // In the grid that starts at startPosition.x (the left screen edge): eleven columns across the
  // screen, row 0 at the top. Throws when the kind names no template or the template is missing.
  static engine::GameObjectPtr CreateBlock(engine::GameObject* parent, const std::string& type, int32_t health,
                                           engine::Vector3 startPosition, int32_t row, int32_t col);
  // At a free local position; `rotation` has no effect.
  static engine::GameObjectPtr CreateBlock(engine::GameObject* parent, const std::string& type, int32_t health,
                                           engine::Vector3 position, int32_t rotation);
};
