/*
 * Converts a surface size in pixels into the canvas's scale, size and centred rectangle, each
 * worked out from the one before.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>

#include "platform/core/Screen.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"

namespace engine {
REGISTER_COMPONENT(Canvas);

float Canvas::ScaleFor(int w, int h) const {
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1;
  // The smaller ratio makes the whole reference area fit. With 1080x1920 on a 1536x2048 surface,
  // 1.42 and 1.07 give 1.07, and SizeFor returns 1440x1920.
  return std::min(static_cast<float>(w) / referenceResolution.x, static_cast<float>(h) / referenceResolution.y);
}

Vector2 Canvas::SizeFor(int w, int h) const {
  float s = ScaleFor(w, h);
  // With no surface yet, the canvas keeps its reference size.
  if (w <= 0 || h <= 0) return referenceResolution;
  return {static_cast<float>(w) / s, static_cast<float>(h) / s};
}

Rect Canvas::LocalRectFor(int w, int h) const {
  Vector2 size = SizeFor(w, h);
  return {-size.x / 2, -size.y / 2, size.x, size.y};
}

Rect Canvas::LocalRect() const { return LocalRectFor(Screen::width(), Screen::height()); }

void Canvas::ReadFields(FieldReader& f) {
  // Screen sizes are divided by it.
  f.Read("referenceResolution", referenceResolution, 1, 100000);
  f.Read("sortingOrder", sortingOrder);
  f.Read("overlay", overlay);
}

}  // namespace engine
