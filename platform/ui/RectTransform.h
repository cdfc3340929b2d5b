#pragma once
// The layout rectangle of a UI object, computed inside its parent's rectangle: the anchors
// pick a sub-rectangle of the parent (0..1 of each axis), the offsets move its lower-left and
// upper-right corners in reference pixels, the pivot is the point of the result that the
// object's local position names.
//
// The object's localPosition is the pivot's position relative to the parent's pivot, once laid
// out. Writing localPosition moves the rectangle (both offsets) by the
// change; before the first layout, the position a template or the scene gives adds to the
// offsets.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace engine {

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Rect() = default;
  constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  constexpr Vector2 min() const { return {x, y}; }
  constexpr Vector2 max() const { return {x + width, y + height}; }
  constexpr Vector2 size() const { return {width, height}; }
  constexpr Vector2 center() const { return {x + width / 2, y + height / 2}; }
  constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  constexpr bool operator==(const Rect&) const = default;
  static constexpr Rect MinMax(Vector2 lo, Vector2 hi) { return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y}; }
  Rect Intersect(const Rect& o) const;
};

class RectTransform : public Behaviour<RectTransform> {
 public:
  Vector2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  Vector2 offsetMin{-50, -50}, offsetMax{50, 50};
  Vector2 pivot{0.5f, 0.5f};

  // This object's rectangle in its own local coordinates (relative to its pivot), laid out in
  // its parent's rectangle as things stand now.
  Rect rect();

  // The rectangle's size, and the pivot's offset from the anchor point.
  Vector2 sizeDelta() const { return offsetMax - offsetMin; }
  Vector2 anchoredPosition() const;
  void SetAnchoredPosition(Vector2 position);
  void SetSizeDelta(Vector2 size);
  // Stretches over the whole parent, inset by `inset` reference pixels on every side.
  void Stretch(float inset = 0);

  struct Placement {
    Vector2 pivotPosition;  // in the parent's local coordinates
    Rect local;             // relative to this object's pivot
  };
  // Lays this rectangle out in `parentLocal` (the parent's rectangle in its own local
  // coordinates) and updates the object's localPosition to match.
  Placement Place(const Rect& parentLocal);

  void ReadFields(FieldReader& fields) override;

 private:
  Vector2 synced_{0, 0};  // the localPosition that the last layout wrote
};

}  // namespace engine
