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

// What a layout is made from that only the hierarchy decides: the canvases and, for each, its
// objects in drawing order with the components the layout reads. It stands while the scene's
// revision does; the rectangles are laid out from it as often as their values change.
struct PlanNode {
  GameObject* object;
  RectTransform* rect;  // null for a plain object, placed by its local position
  int parent;           // index in the canvas's nodes; -1 for the canvas itself
  bool clips;           // a live ScrollRect: its children are seen only inside it
};

struct PlanCanvas {
  Canvas* canvas;
  int hierarchyIndex;
  std::vector<PlanNode> nodes;  // the canvas's object first, then its tree in pre-order
};

void PlanTree(GameObject* o, int parent, std::vector<PlanNode>& out) {
  if (!o->activeSelf() || o->IsDestroyed()) return;
  const int mine = static_cast<int>(out.size());
  out.push_back({o, o->GetComponent<RectTransform>(), parent, Live(o->GetComponent<ScrollRect>())});
  for (const auto& child : o->Children()) {
    if (child->GetComponent<Canvas>()) continue;  // a nested canvas is laid out as its own root
    PlanTree(child.get(), mine, out);
  }
}

std::vector<PlanCanvas> MakePlan(Scene& scene) {
  std::vector<PlanCanvas> canvases;
  int index = 0;
  std::function<void(GameObject*)> find = [&](GameObject* o) {
    if (!o->activeSelf() || o->IsDestroyed()) return;
    int mine = index++;
    if (auto* c = o->GetComponent<Canvas>(); Live(c)) canvases.push_back({c, mine, {}});
    for (const auto& child : o->Children()) find(child.get());
  };
  for (const auto& root : scene.Roots()) find(root.get());
  for (auto& c : canvases) {
    GameObject* root = c.canvas->gameObject();
    c.nodes.push_back({root, nullptr, -1, false});
    for (const auto& child : root->Children()) {
      if (child->GetComponent<Canvas>()) continue;
      PlanTree(child.get(), 0, c.nodes);
    }
  }
  return canvases;
}

uint64_t builds = 0;

std::vector<UiCanvasLayout> Lay(const std::vector<PlanCanvas>& plan, int w, int h) {
  ++builds;
  // Sorted here, not in the plan: the order and the overlay flag are plain fields.
  std::vector<const PlanCanvas*> order;
  for (const auto& c : plan) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](const PlanCanvas* a, const PlanCanvas* b) {
    if (a->canvas->overlay != b->canvas->overlay) return !a->canvas->overlay;
    if (a->canvas->sortingOrder != b->canvas->sortingOrder) return a->canvas->sortingOrder < b->canvas->sortingOrder;
    return a->hierarchyIndex < b->hierarchyIndex;
  });

  const Rect surface{0, 0, static_cast<float>(w), static_cast<float>(h)};
  std::vector<UiCanvasLayout> canvases;
  std::vector<Frame> frames;
  std::vector<Rect> locals, childClips;
  for (const PlanCanvas* c : order) {
    UiCanvasLayout layout{c->canvas, c->hierarchyIndex, {}};
    layout.nodes.reserve(c->nodes.size());
    const float scale = c->canvas->ScaleFor(w, h);
    frames.assign(1, Frame{{w / 2.0f, h / 2.0f}, {scale, scale}});
    locals.assign(1, c->canvas->LocalRectFor(w, h));
    childClips.assign(1, surface);
    layout.nodes.push_back({c->nodes[0].object, surface, surface, scale});
    for (size_t i = 1; i < c->nodes.size(); ++i) {
      const PlanNode& n = c->nodes[i];
      const size_t p = static_cast<size_t>(n.parent);
      Vector2 pivotAt;
      Rect local = locals[p];
      if (n.rect) {
        auto placed = n.rect->Place(locals[p]);
        pivotAt = placed.pivotPosition;
        local = placed.local;
      } else {
        pivotAt = n.object->localPosition.XY();
      }
      const Frame& parentFrame = frames[p];
      Vector2 s = n.object->localScale.XY();
      Frame frame{parentFrame.Apply(pivotAt), {parentFrame.scale.x * s.x, parentFrame.scale.y * s.y}};
      const Rect& clip = childClips[p];
      UiNode node{n.object, frame.Apply(local), clip, std::fabs(frame.scale.y)};
      layout.nodes.push_back(node);
      frames.push_back(frame);
      locals.push_back(local);
      childClips.push_back(n.clips ? clip.Intersect(node.screen) : clip);
    }
    canvases.push_back(std::move(layout));
  }
  return canvases;
}

// What a kept layout was laid out from, beyond its plan and the surface size.
struct NodeInputs {
  GameObject* object;
  RectTransform* rect;
  Vector2 position, scale;
  Vector2 anchorMin, anchorMax, offsetMin, offsetMax, pivot;

  static NodeInputs Of(const PlanNode& n) {
    NodeInputs in{n.object, n.rect, n.object->localPosition.XY(), n.object->localScale.XY(), {}, {}, {}, {}, {}};
    if (n.rect) {
      in.anchorMin = n.rect->anchorMin;
      in.anchorMax = n.rect->anchorMax;
      in.offsetMin = n.rect->offsetMin;
      in.offsetMax = n.rect->offsetMax;
      in.pivot = n.rect->pivot;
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
  std::vector<PlanCanvas> plan;
  int w = 0, h = 0;
  std::shared_ptr<const std::vector<UiCanvasLayout>> layout;
  std::vector<NodeInputs> nodes;
  std::vector<CanvasInputs> canvases;

  // The revision first: when it moved, objects may be gone and nothing else may be read.
  bool PlanValid(const Scene& s) const { return scene == &s && revision == s.Revision(); }
  bool LayoutValid(int width, int height) const {
    if (!layout || w != width || h != height) return false;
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
  if (!kept.PlanValid(scene)) {
    kept.plan = MakePlan(scene);
    kept.scene = &scene;
    kept.revision = scene.Revision();
    kept.layout.reset();
  } else if (kept.LayoutValid(w, h)) {
    return kept.layout;
  }
  kept.layout = std::make_shared<const std::vector<UiCanvasLayout>>(Lay(kept.plan, w, h));
  kept.w = w;
  kept.h = h;
  kept.nodes.clear();
  kept.canvases.clear();
  for (const auto& c : kept.plan) {
    kept.canvases.push_back({c.canvas, c.canvas->referenceResolution, c.canvas->sortingOrder, c.canvas->overlay});
    for (const auto& n : c.nodes) kept.nodes.push_back(NodeInputs::Of(n));
  }
  return kept.layout;
}

std::vector<UiCanvasLayout> UiLayout::Build(Scene& scene, int w, int h) { return Lay(MakePlan(scene), w, h); }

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
