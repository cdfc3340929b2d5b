#include "platform/ui/RectTransform.h"

#include <algorithm>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"

namespace engine {
REGISTER_COMPONENT(RectTransform);

Rect Rect::Intersect(const Rect& o) const {
  float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  float x1 = std::min(xMax(), o.xMax()), y1 = std::min(yMax(), o.yMax());
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

namespace {
// The rectangle that a child of `parent` is laid out in. Plain objects inside a UI tree pass
// their parent's rectangle through; outside any canvas the screen's canvas stands in.
Rect ParentRect(GameObject* parent) {
  for (GameObject* p = parent; p; p = p->Parent()) {
    if (auto* canvas = p->GetComponent<Canvas>()) return canvas->LocalRect();
    if (auto* rt = p->GetComponent<RectTransform>()) return rt->rect();
  }
  return Canvas().LocalRect();
}
}  // namespace

RectTransform::Placement RectTransform::Place(const Rect& parent) {
  GameObject* o = gameObject();
  if (o) {
    Vector2 now = o->localPosition.XY();
    if (!(now == synced_)) {
      Vector2 moved = now - synced_;
      offsetMin = offsetMin + moved;
      offsetMax = offsetMax + moved;
    }
  }
  Vector2 aMin{parent.x + parent.width * anchorMin.x, parent.y + parent.height * anchorMin.y};
  Vector2 aMax{parent.x + parent.width * anchorMax.x, parent.y + parent.height * anchorMax.y};
  Vector2 lo = aMin + offsetMin, hi = aMax + offsetMax;
  Vector2 size = hi - lo;
  Vector2 p{lo.x + size.x * pivot.x, lo.y + size.y * pivot.y};
  if (o) {
    o->localPosition.x = p.x;
    o->localPosition.y = p.y;
    synced_ = p;
  }
  return {p, Rect{lo.x - p.x, lo.y - p.y, size.x, size.y}};
}

Rect RectTransform::rect() {
  GameObject* o = gameObject();
  // A canvas's own rectangle is the whole surface, whatever its RectTransform says.
  if (o)
    if (auto* canvas = o->GetComponent<Canvas>()) return canvas->LocalRect();
  Rect parent = ParentRect(o ? o->Parent() : nullptr);
  return Place(parent).local;
}

Vector2 RectTransform::anchoredPosition() const {
  Vector2 size = sizeDelta();
  return {offsetMin.x + size.x * pivot.x, offsetMin.y + size.y * pivot.y};
}

void RectTransform::SetAnchoredPosition(Vector2 position) {
  Vector2 moved = position - anchoredPosition();
  offsetMin = offsetMin + moved;
  offsetMax = offsetMax + moved;
}

void RectTransform::SetSizeDelta(Vector2 size) {
  Vector2 at = anchoredPosition();
  offsetMin = {at.x - size.x * pivot.x, at.y - size.y * pivot.y};
  offsetMax = {at.x + size.x * (1 - pivot.x), at.y + size.y * (1 - pivot.y)};
}

void RectTransform::Stretch(float inset) {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  offsetMin = {inset, inset};
  offsetMax = {-inset, -inset};
}

void RectTransform::ReadFields(FieldReader& f) {
  f.Read("anchorMin", anchorMin);
  f.Read("anchorMax", anchorMax);
  f.Read("pivot", pivot);
  // "size" and "anchoredPosition" are a shorter way to place a box around its anchor.
  if (f.Has("size") || f.Has("anchoredPosition")) {
    Vector2 size = sizeDelta(), at = anchoredPosition();
    f.Read("size", size);
    f.Read("anchoredPosition", at);
    offsetMin = {at.x - size.x * pivot.x, at.y - size.y * pivot.y};
    offsetMax = {at.x + size.x * (1 - pivot.x), at.y + size.y * (1 - pivot.y)};
  }
  f.Read("offsetMin", offsetMin);
  f.Read("offsetMax", offsetMax);
}

}  // namespace engine
