#pragma once
// Scrolls its content child by dragging (and the mouse wheel), clamped so the content covers
// the view; a flick carries on and slows down. What lies outside the view is neither drawn
// nor touchable.
#include <string>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/ui/RectTransform.h"

namespace engine {

class ScrollRect : public Behaviour<ScrollRect> {
 public:
  bool horizontal = false, vertical = true;
  bool inertia = true;
  float decelerationRate = 0.135f;  // share of the speed left after one second
  std::string contentName;          // child path of the content; empty: the first child with a RectTransform

  ScrollRect() = default;
  // Settings only: a copy is neither dragged nor coasting.
  ScrollRect(const ScrollRect& o)
      : Behaviour(o), horizontal(o.horizontal), vertical(o.vertical), inertia(o.inertia),
        decelerationRate(o.decelerationRate), contentName(o.contentName) {}

  RectTransform* Content() const;
  // Moves the content by `delta` reference pixels along the enabled axes, within the limits.
  void ScrollBy(Vector2 delta);
  // Keeps the content inside the limits (after it changed size, say).
  void Clamp() { ScrollBy({0, 0}); }
  // 0..1 along each axis: x 0 is the content's left edge in view, y 1 its top edge.
  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(Vector2 position);

  Vector2 velocity;  // reference pixels per second, while coasting
  bool dragging = false;  // a pointer holds it; it does not coast meanwhile

  void Update() override;
  void ReadFields(FieldReader& fields) override;

 private:
  struct Extent {
    Rect view, content;  // both in this object's local coordinates
  };
  bool Measure(Extent& out) const;
};

}  // namespace engine
