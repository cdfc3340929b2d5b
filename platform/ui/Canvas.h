#pragma once
// The root of a UI tree. Its rectangle is the whole drawing surface, measured in reference
// pixels: the reference resolution is scaled uniformly to fit inside the surface, so on a 9:16
// surface the canvas is exactly the reference size and elsewhere it grows along one axis.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/ui/RectTransform.h"

namespace engine {

class Canvas : public Behaviour<Canvas> {
 public:
  Vector2 referenceResolution{1080, 1920};
  int sortingOrder = 0;  // canvases draw in this order, then in hierarchy order
  // An overlay canvas draws over the world; one that is not draws among the world's sprites
  // at its sortingOrder (a background, for instance).
  bool overlay = true;

  // Surface pixels per reference pixel.
  float ScaleFor(int pixelWidth, int pixelHeight) const;
  // The canvas size in reference pixels.
  Vector2 SizeFor(int pixelWidth, int pixelHeight) const;
  // The canvas rectangle in its own local coordinates (centred on its middle).
  Rect LocalRectFor(int pixelWidth, int pixelHeight) const;
  // The same for the current screen size.
  Rect LocalRect() const;

  void ReadFields(FieldReader& fields) override;
};

}  // namespace engine
