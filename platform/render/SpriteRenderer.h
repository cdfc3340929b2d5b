#pragma once
// A sprite drawn in the world at its object's position, rotation and scale.
#include "platform/core/Math.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Component.h"

namespace engine {

class SpriteRenderer : public Behaviour<SpriteRenderer> {
 public:
  SpritePtr sprite;  // null draws a plain rectangle of `color`
  Color color;
  int sortingOrder = 0;
  bool flipX = false;
  bool flipY = false;
  Vector2 size{1, 1};  // world size at scale 1

  void ReadFields(FieldReader& fields) override;
};

}  // namespace engine
