#pragma once
// Pictures in the UI. Both fill their object's rectangle.
#include "platform/core/Math.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Component.h"
#include "platform/ui/RectTransform.h"

namespace engine {

class Image : public Behaviour<Image> {
 public:
  SpritePtr sprite;  // null draws a plain rectangle of `color`
  Color color;
  bool preserveAspect = false;  // fit the picture inside the rectangle instead of stretching it
  bool raycastTarget = true;    // takes touches, so what lies under it does not

  void ReadFields(FieldReader& fields) override;
};

// A picture shown as a texture, with a choice of which part of it (uvRect, 0..1) is shown.
class RawImage : public Behaviour<RawImage> {
 public:
  SpritePtr texture;
  Color color;
  Rect uvRect{0, 0, 1, 1};
  bool raycastTarget = true;

  void ReadFields(FieldReader& fields) override;
};

}  // namespace engine
