#pragma once
// Lays out every canvas of a scene for a surface size: each UI object's rectangle in surface
// pixels (origin bottom left), in drawing order (a canvas's objects in hierarchy order,
// children over parents), with the clip rectangle that scroll views impose. Drawing and touch
// routing share it, so what is touched is what is seen.
//
// The layout is kept between frames (UiLayout::Current). Which objects it holds, in which
// order and with which components, is found by walking the scene only when the scene's objects
// or components changed (Scene::Revision); the rectangles are laid out again from that when the
// surface size or a value they are laid out from changed (an object's local position and
// scale, a RectTransform's anchors, offsets and pivot, a canvas's settings). Those values are
// plain fields that game code writes directly, so they are compared, not announced: a few
// floats per laid-out object. A frame where nothing changed lays nothing out; a scroll moves
// rectangles without a walk of the scene.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace engine {

struct UiNode {
  GameObject* object = nullptr;
  Rect screen;      // surface pixels, origin bottom left
  Rect clip;        // visible (and touchable) only inside this
  float scale = 1;  // surface pixels per reference pixel, object scale included
};

struct UiCanvasLayout {
  Canvas* canvas = nullptr;
  int hierarchyIndex = 0;  // pre-order position among the scene's active objects
  std::vector<UiNode> nodes;
};

class UiLayout {
 public:
  // Canvases sorted as they are drawn: non-overlay ones first, then overlays; within each by
  // sortingOrder, then hierarchy order. Updates the localPosition of every laid-out object.
  static std::vector<UiCanvasLayout> Build(Scene& scene, int pixelWidth, int pixelHeight);
  // The layout for that surface size as things stand now: the kept one while nothing it
  // depends on changed, else built afresh. Holders keep theirs valid across later rebuilds.
  static std::shared_ptr<const std::vector<UiCanvasLayout>> Current(Scene& scene, int pixelWidth, int pixelHeight);
  // Layouts built so far (Build and Current's rebuilds together).
  static uint64_t BuildCount();
  // The topmost object that takes touches at `point` (surface pixels), or null.
  static GameObject* Raycast(const std::vector<UiCanvasLayout>& layout, Vector2 point);
  // Whether the object takes touches: a graphic marked as a raycast target or a control.
  static bool IsTarget(const GameObject& object);
};

}  // namespace engine
