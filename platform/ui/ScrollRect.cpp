#include "platform/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "platform/core/FramePacing.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"

namespace engine {
REGISTER_COMPONENT(ScrollRect);

RectTransform* ScrollRect::Content() const {
  GameObject* o = gameObject();
  if (!o) return nullptr;
  if (!contentName.empty()) {
    GameObject* c = o->FindChild(contentName);
    return c ? c->GetComponent<RectTransform>() : nullptr;
  }
  for (const auto& child : o->Children())
    if (auto* rt = child->GetComponent<RectTransform>()) return rt;
  return nullptr;
}

bool ScrollRect::Measure(Extent& out) const {
  RectTransform* content = Content();
  auto* self = gameObject() ? gameObject()->GetComponent<RectTransform>() : nullptr;
  if (!content || !self) return false;
  out.view = self->rect();
  // The content's own rectangle, moved to where its pivot sits in the view's coordinates.
  GameObject* holder = content->gameObject()->Parent();
  Rect parentRect = out.view;
  if (holder != gameObject()) {
    auto* prt = holder ? holder->GetComponent<RectTransform>() : nullptr;
    parentRect = prt ? prt->rect() : out.view;
  }
  auto placed = content->Place(parentRect);
  Vector2 s = content->gameObject()->localScale.XY();
  out.content = {placed.pivotPosition.x + placed.local.x * s.x, placed.pivotPosition.y + placed.local.y * s.y,
                 placed.local.width * s.x, placed.local.height * s.y};
  return true;
}

void ScrollRect::ScrollBy(Vector2 delta) {
  Extent e;
  if (!Measure(e)) return;
  RectTransform* content = Content();
  Vector2 move{horizontal ? delta.x : 0, vertical ? delta.y : 0};
  // Content larger than the view may slide until an edge meets the view's edge; smaller content
  // stays at the top left.
  auto limit = [](float contentMin, float contentSize, float viewMin, float viewSize, float want, bool topFirst) {
    float lo, hi;
    if (contentSize > viewSize) {
      lo = viewMin + viewSize - contentSize;
      hi = viewMin;
    } else {
      lo = hi = topFirst ? viewMin + viewSize - contentSize : viewMin;
    }
    float target = std::clamp(contentMin + want, lo, hi);
    return target - contentMin;
  };
  Vector2 applied{horizontal ? limit(e.content.x, e.content.width, e.view.x, e.view.width, move.x, false) : 0,
                  vertical ? limit(e.content.y, e.content.height, e.view.y, e.view.height, move.y, true) : 0};
  // Coming to an edge stops the coasting; the clamp's rounding alone must not.
  auto blocked = [](float applied, float wanted) { return std::abs(applied - wanted) > 0.01f; };
  if (blocked(applied.x, move.x)) velocity.x = 0;
  if (blocked(applied.y, move.y)) velocity.y = 0;
  content->offsetMin = content->offsetMin + applied;
  content->offsetMax = content->offsetMax + applied;
}

Vector2 ScrollRect::normalizedPosition() const {
  Extent e;
  if (!Measure(e)) return {0, 1};
  auto norm = [](float contentMin, float contentSize, float viewMin, float viewSize) {
    float range = contentSize - viewSize;
    return range > 0 ? std::clamp((viewMin - contentMin) / range, 0.0f, 1.0f) : 0.0f;
  };
  // y counts from the bottom like the world: 1 is the top in view.
  return {norm(e.content.x, e.content.width, e.view.x, e.view.width),
          e.content.height > e.view.height ? norm(e.content.y, e.content.height, e.view.y, e.view.height) : 1.0f};
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
  Extent e;
  if (!Measure(e)) return;
  Vector2 want{e.view.x - std::clamp(p.x, 0.0f, 1.0f) * std::max(0.0f, e.content.width - e.view.width),
               e.view.y - std::clamp(p.y, 0.0f, 1.0f) * std::max(0.0f, e.content.height - e.view.height)};
  ScrollBy({want.x - e.content.x, want.y - e.content.y});
}

void ScrollRect::Update() {
  if (dragging || !inertia || (velocity.x == 0 && velocity.y == 0)) return;
  float dt = Time::unscaledDeltaTime();
  if (dt <= 0) return;
  ScrollBy(velocity * dt);
  velocity = velocity * std::pow(std::clamp(decelerationRate, 0.0f, 1.0f), dt);
  if (velocity.Magnitude() < 5) velocity = {};
  else FramePacing::RequestFrame();  // it glides on by itself
}

void ScrollRect::ReadFields(FieldReader& f) {
  f.Read("horizontal", horizontal);
  f.Read("vertical", vertical);
  f.Read("inertia", inertia);
  f.Read("decelerationRate", decelerationRate, 0, 1);
  f.Read("content", contentName);
}

}  // namespace engine
