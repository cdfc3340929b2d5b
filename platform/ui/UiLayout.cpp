#include "platform/ui/UiLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace engine {
namespace {

// Maps a UI object's local coordinates (relative to its pivot) to surface pixels.
struct Frame {
  Vector2 origin;
  Vector2 scale;
  Vector2 Apply(Vector2 p) const { return {origin.x + p.x * scale.x, origin.y + p.y * scale.y}; }
  Rect Apply(const Rect& r) const {
    Vector2 a = Apply(r.min()), b = Apply(r.max());
    return Rect::MinMax({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
  }
};

bool Live(const Component* c) { return c && c->enabled(); }

void Visit(GameObject* o, const Frame& parentFrame, const Rect& parentLocal, const Rect& clip,
           std::vector<UiNode>& out) {
  if (!o->activeSelf() || o->IsDestroyed()) return;
  Vector2 pivotAt;
  Rect local = parentLocal;
  if (auto* rt = o->GetComponent<RectTransform>()) {
    auto placed = rt->Place(parentLocal);
    pivotAt = placed.pivotPosition;
    local = placed.local;
  } else {
    pivotAt = o->localPosition.XY();
  }
  Vector2 s = o->localScale.XY();
  Frame frame{parentFrame.Apply(pivotAt), {parentFrame.scale.x * s.x, parentFrame.scale.y * s.y}};
  UiNode node{o, frame.Apply(local), clip, std::fabs(frame.scale.y)};
  out.push_back(node);

  Rect childClip = clip;
  if (Live(o->GetComponent<ScrollRect>())) childClip = clip.Intersect(node.screen);
  for (const auto& child : o->Children()) {
    if (child->GetComponent<Canvas>()) continue;  // a nested canvas is laid out as its own root
    Visit(child.get(), frame, local, childClip, out);
  }
}

uint64_t builds = 0;

// What a kept layout was laid out from, beyond the scene's revision and the surface size.
struct NodeInputs {
  GameObject* object;
  RectTransform* rect;  // null for a plain object
  Vector2 position, scale;
  Vector2 anchorMin, anchorMax, offsetMin, offsetMax, pivot;

  static NodeInputs Of(GameObject* o, RectTransform* rt) {
    NodeInputs in{o, rt, o->localPosition.XY(), o->localScale.XY(), {}, {}, {}, {}, {}};
    if (rt) {
      in.anchorMin = rt->anchorMin;
      in.anchorMax = rt->anchorMax;
      in.offsetMin = rt->offsetMin;
      in.offsetMax = rt->offsetMax;
      in.pivot = rt->pivot;
    }
    return in;
  }
  bool Same() const {
    if (!(object->localPosition.XY() == position) || !(object->localScale.XY() == scale)) return false;
    return !rect || (rect->anchorMin == anchorMin && rect->anchorMax == anchorMax && rect->offsetMin == offsetMin &&
                     rect->offsetMax == offsetMax && rect->pivot == pivot);
  }
};

struct CanvasInputs {
  Canvas* canvas;
  Vector2 referenceResolution;
  int sortingOrder;
  bool overlay;
  bool Same() const {
    return canvas->referenceResolution == referenceResolution && canvas->sortingOrder == sortingOrder &&
           canvas->overlay == overlay;
  }
};

struct Kept {
  const Scene* scene = nullptr;
  uint64_t revision = 0;
  int w = 0, h = 0;
  std::shared_ptr<const std::vector<UiCanvasLayout>> layout;
  std::vector<NodeInputs> nodes;
  std::vector<CanvasInputs> canvases;

  // The revision first: when it moved, objects may be gone and nothing else may be read.
  bool Valid(const Scene& s, int width, int height) const {
    if (!layout || scene != &s || revision != s.Revision() || w != width || h != height) return false;
    for (const auto& c : canvases)
      if (!c.Same()) return false;
    for (const auto& n : nodes)
      if (!n.Same()) return false;
    return true;
  }
};

Kept& KeptLayout() {
  static Kept kept;
  return kept;
}

}  // namespace

uint64_t UiLayout::BuildCount() { return builds; }

std::shared_ptr<const std::vector<UiCanvasLayout>> UiLayout::Current(Scene& scene, int w, int h) {
  Kept& kept = KeptLayout();
  if (kept.Valid(scene, w, h)) return kept.layout;
  auto layout = std::make_shared<const std::vector<UiCanvasLayout>>(Build(scene, w, h));
  kept.scene = &scene;
  kept.revision = scene.Revision();
  kept.w = w;
  kept.h = h;
  kept.nodes.clear();
  kept.canvases.clear();
  for (const auto& c : *layout) {
    kept.canvases.push_back({c.canvas, c.canvas->referenceResolution, c.canvas->sortingOrder, c.canvas->overlay});
    for (const auto& n : c.nodes) kept.nodes.push_back(NodeInputs::Of(n.object, n.object->GetComponent<RectTransform>()));
  }
  kept.layout = std::move(layout);
  return kept.layout;
}

std::vector<UiCanvasLayout> UiLayout::Build(Scene& scene, int w, int h) {
  ++builds;
  std::vector<UiCanvasLayout> canvases;
  int index = 0;
  std::function<void(GameObject*)> find = [&](GameObject* o) {
    if (!o->activeSelf() || o->IsDestroyed()) return;
    int mine = index++;
    if (auto* c = o->GetComponent<Canvas>(); Live(c)) canvases.push_back({c, mine, {}});
    for (const auto& child : o->Children()) find(child.get());
  };
  for (const auto& root : scene.Roots()) find(root.get());

  std::stable_sort(canvases.begin(), canvases.end(), [](const UiCanvasLayout& a, const UiCanvasLayout& b) {
    if (a.canvas->overlay != b.canvas->overlay) return !a.canvas->overlay;
    if (a.canvas->sortingOrder != b.canvas->sortingOrder) return a.canvas->sortingOrder < b.canvas->sortingOrder;
    return a.hierarchyIndex < b.hierarchyIndex;
  });

  const Rect surface{0, 0, static_cast<float>(w), static_cast<float>(h)};
  for (auto& layout : canvases) {
    Canvas* c = layout.canvas;
    float scale = c->ScaleFor(w, h);
    Rect local = c->LocalRectFor(w, h);
    Frame frame{{w / 2.0f, h / 2.0f}, {scale, scale}};
    GameObject* root = c->gameObject();
    layout.nodes.push_back({root, surface, surface, scale});
    for (const auto& child : root->Children()) {
      if (child->GetComponent<Canvas>()) continue;
      Visit(child.get(), frame, local, surface, layout.nodes);
    }
  }
  return canvases;
}

bool UiLayout::IsTarget(const GameObject& o) {
  if (auto* i = o.GetComponent<Image>(); Live(i) && i->raycastTarget) return true;
  if (auto* r = o.GetComponent<RawImage>(); Live(r) && r->raycastTarget) return true;
  if (auto* t = o.GetComponent<Text>(); Live(t) && t->raycastTarget) return true;
  return Live(o.GetComponent<Button>()) || Live(o.GetComponent<InputField>()) || Live(o.GetComponent<Slider>()) ||
         Live(o.GetComponent<ScrollRect>());
}

GameObject* UiLayout::Raycast(const std::vector<UiCanvasLayout>& layout, Vector2 p) {
  for (auto c = layout.rbegin(); c != layout.rend(); ++c)
    for (auto n = c->nodes.rbegin(); n != c->nodes.rend(); ++n) {
      if (n->object == c->canvas->gameObject()) continue;
      if (n->screen.Contains(p) && n->clip.Contains(p) && IsTarget(*n->object)) return n->object;
    }
  return nullptr;
}

}  // namespace engine
