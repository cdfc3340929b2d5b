#include "platform/ui/EventSystem.h"

#include <exception>
#include <map>
#include <memory>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UiLayout.h"

namespace engine {
namespace {

// Lets the mouse share the pointer map with the fingers under a key of its own.
constexpr int kMouse = -1;

struct Pointer {
  std::weak_ptr<GameObject> control;  // what the press went down on
  std::weak_ptr<GameObject> scroll;   // the scroll view it may drag
  Vector2 start, last;
  bool dragging = false;
  bool sliding = false;
  bool over = false;  // still over its control
  Vector2 velocity;
};

struct WheelTurn {
  Vector2 point, delta;
};

struct State {
  std::map<int, Pointer> pointers;
  std::vector<WheelTurn> wheel;
  unsigned long long lastFrame = ~0ull;
  // An object of the scene last stepped: when it is gone, a new scene (or engine) has come.
  std::weak_ptr<GameObject> sceneToken;
  // Starts as an empty list and not as null, so that it can be dereferenced before the first Step.
  std::shared_ptr<const std::vector<UiCanvasLayout>> layout = std::make_shared<const std::vector<UiCanvasLayout>>();
  float scale = 1;
};

State& S() {
  static State state;
  return state;
}

std::weak_ptr<GameObject> Weak(GameObject* o) { return o ? o->weak_from_this() : std::weak_ptr<GameObject>{}; }

template <class T>
T* Live(GameObject* o) {
  // Objects that are destroyed, inactive or missing the component all give null, as does a
  // disabled component, so callers need a single test.
  if (!o || !Exists(o) || !o->activeInHierarchy()) return nullptr;
  T* c = o->GetComponent<T>();
  return c && c->enabled() ? c : nullptr;
}

// The control that owns a touched object: itself or its nearest ancestor with one.
GameObject* ControlOf(GameObject* hit) {
  // A touch on a label inside a button therefore counts as a touch on the button.
  for (GameObject* o = hit; o; o = o->Parent())
    if (Live<Button>(o) || Live<InputField>(o) || Live<Slider>(o)) return o;
  return nullptr;
}

GameObject* ScrollOf(GameObject* hit) {
  for (GameObject* o = hit; o; o = o->Parent())
    if (Live<ScrollRect>(o)) return o;
  return nullptr;
}

const UiNode* NodeOf(GameObject* o) {
  for (const auto& c : *S().layout)
    for (const auto& n : c.nodes)
      if (n.object == o) return &n;
  return nullptr;
}

void SlideTo(GameObject* o, Vector2 point) {
  auto* slider = Live<Slider>(o);
  const UiNode* node = NodeOf(o);
  if (!slider || !slider->interactable || !node || node->screen.width <= 0) return;
  // The position across the slider's screen width: with its left edge at 100 and a width of 400, a
  // touch at 300 sets 0.5.
  slider->SetNormalizedValue((point.x - node->screen.x) / node->screen.width);
}

void SetPressed(Pointer& p, bool over) {
  // Only a change is passed on, so this pointer adds at most one to the button's count and takes
  // that one back.
  if (p.over == over) return;
  p.over = over;
  if (auto* b = Live<Button>(p.control.lock().get())) b->PointerHeld(over);
}

void Cancel(int id);

void Press(int id, Vector2 point) {
  auto& s = S();
  Cancel(id);  // a press whose release never came
  GameObject* hit = UiLayout::Raycast(*s.layout, point);
  GameObject* control = ControlOf(hit);
  // A press anywhere but on the focused field takes the focus from it.
  if (InputField* f = InputField::Focused(); f && f->gameObject() != control) f->DeactivateInputField();

  Pointer p;
  p.control = Weak(control);
  p.scroll = Weak(ScrollOf(hit));
  p.start = p.last = point;
  if (auto* slider = Live<Slider>(control); slider && slider->interactable) {
    // A slider takes the pointer for the whole press: Move then leaves the scroll view alone, and
    // Release makes no click.
    p.sliding = true;
    SlideTo(control, point);
  }
  s.pointers[id] = p;
  // Done on the stored entry and not on the local p, so that the map remembers the button as held.
  if (auto* b = Live<Button>(control); b && b->interactable) SetPressed(s.pointers[id], true);
}

void Move(int id, Vector2 point) {
  auto& s = S();
  auto it = s.pointers.find(id);
  if (it == s.pointers.end()) return;
  Pointer& p = it->second;
  Vector2 step = point - p.last;
  p.last = point;
  if (p.sliding) {
    SlideTo(p.control.lock().get(), point);
    return;
  }
  auto* scroll = Live<ScrollRect>(p.scroll.lock().get());
  // The threshold is in reference pixels and the points are in surface pixels, hence the scale: a
  // threshold of 10 at scale 2 would need more than 20 surface pixels.
  if (!p.dragging && scroll && (point - p.start).Magnitude() > EventSystem::kDragThreshold * s.scale) {
    p.dragging = true;
    SetPressed(p, false);
    // Forgetting the control means that the release of a drag cannot click it.
    p.control.reset();
    scroll->dragging = true;
    scroll->velocity = {};
    step = point - p.start;  // the threshold's worth is not lost
  }
  if (p.dragging && scroll) {
    Vector2 delta = step / s.scale;
    scroll->ScrollBy(delta);
    float dt = Time::unscaledDeltaTime();
    // Averages the old speed with the newest one, which evens out jumps between frames. From rest,
    // two frames at 500 give 250 and then 375. A zero frame time is skipped, as it would divide by
    // zero.
    if (dt > 0) p.velocity = p.velocity * 0.5f + delta / dt * 0.5f;
    return;
  }
  GameObject* control = p.control.lock().get();
  if (control) {
    auto* b = Live<Button>(control);
    // Sliding off the button lifts it and coming back presses it again, as long as the pointer
    // stays down.
    SetPressed(p, b && b->interactable && ControlOf(UiLayout::Raycast(*s.layout, point)) == control);
  }
}

void Release(int id, Vector2 point, std::vector<std::weak_ptr<GameObject>>& clicks) {
  auto& s = S();
  auto it = s.pointers.find(id);
  if (it == s.pointers.end()) return;
  // A copy, because the map entry is erased before the rest is decided.
  Pointer p = it->second;
  SetPressed(it->second, false);
  s.pointers.erase(it);
  if (p.dragging) {
    if (auto* scroll = Live<ScrollRect>(p.scroll.lock().get())) {
      scroll->dragging = false;
      // Hands the averaged speed to the scroll view as the drag ends.
      scroll->velocity = p.velocity;
    }
    return;
  }
  if (p.sliding) return;
  GameObject* control = p.control.lock().get();
  // Coming up over another control, or over none, is no click.
  if (!control || ControlOf(UiLayout::Raycast(*s.layout, point)) != control) return;
  // Only collected here; Step runs the clicks after all the input has been routed.
  if (auto* b = Live<Button>(control); b && b->interactable) clicks.push_back(p.control);
  if (auto* f = Live<InputField>(control); f && f->interactable) f->ActivateInputField();
}

void Cancel(int id) {
  auto& s = S();
  auto it = s.pointers.find(id);
  if (it == s.pointers.end()) return;
  SetPressed(it->second, false);
  if (auto* scroll = Live<ScrollRect>(it->second.scroll.lock().get())) scroll->dragging = false;
  s.pointers.erase(it);
}

}  // namespace

void EventSystem::Step(Scene& scene, const InputState& input) {
  auto& s = S();
  auto token = s.sceneToken.lock();
  // A different scene, or the loss of the remembered root object, drops the pointers, the layout
  // and any queued wheel turns.
  if (!token || token->IsDestroyed() || token->GetScene() != &scene) {
    Reset();
    if (!scene.Roots().empty()) s.sceneToken = scene.Roots().front();
  } else if (s.lastFrame == Time::frameCount()) {
    return;
  }
  s.lastFrame = Time::frameCount();
  // A frame with nothing pressed, held or turned has nothing to route.
  if (input.Touches().empty() && s.wheel.empty() && !input.GetMouseButton(0) && !input.GetMouseButtonDown(0) &&
      !input.GetMouseButtonUp(0))
    return;

  const int w = Screen::width(), h = Screen::height();
  s.layout = UiLayout::Current(scene, w, h);
  // A default Canvas supplies the scale, so drags are measured against 1080x1920 whatever the
  // reference size of the canvas touched.
  s.scale = Canvas().ScaleFor(w, h);

  std::vector<std::weak_ptr<GameObject>> clicks;
  for (const Touch& t : input.Touches()) {
    switch (t.phase) {
      case TouchPhase::Began: Press(t.fingerId, t.position); break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary: Move(t.fingerId, t.position); break;
      // Moving first brings in the last stretch, so a drag or a slider ends exactly where the
      // finger came up.
      case TouchPhase::Ended: Move(t.fingerId, t.position); Release(t.fingerId, t.position, clicks); break;
      case TouchPhase::Canceled: Cancel(t.fingerId); break;
    }
  }
  const Vector2 mouse = input.mousePosition();
  if (input.GetMouseButtonDown(0)) Press(kMouse, mouse);
  // Also runs in the frame of the release, for the same reason as with an ended touch.
  if (input.GetMouseButton(0) || input.GetMouseButtonUp(0)) Move(kMouse, mouse);
  if (input.GetMouseButtonUp(0)) Release(kMouse, mouse, clicks);

  for (const auto& turn : s.wheel)
    if (auto* scroll = Live<ScrollRect>(ScrollOf(UiLayout::Raycast(*s.layout, turn.point)))) {
      // A wheel turn stops any glide left over from a drag.
      scroll->velocity = {};
      scroll->ScrollBy(turn.delta);
    }
  s.wheel.clear();

  for (auto& weak : clicks) {
    // The lock keeps the object alive through its own click, which may destroy it. Live is asked
    // again because an earlier click may have closed or disabled this button.
    auto object = weak.lock();
    auto* b = Live<Button>(object.get());
    if (!b || !b->interactable) continue;
    // An exception from one click is logged, and the remaining clicks still run.
    try {
      b->Click();
    } catch (const std::exception& e) {
      Log::Error("Click on " + object->name + ": " + e.what());
    }
  }
}

void EventSystem::Reset() {
  auto& s = S();
  // Buttons are let go before the pointers are cleared; otherwise their held counts would stay
  // raised.
  for (auto& [id, p] : s.pointers) SetPressed(p, false);
  s.pointers.clear();
  s.wheel.clear();
  s.layout = std::make_shared<const std::vector<UiCanvasLayout>>();
  s.lastFrame = ~0ull;
  s.sceneToken.reset();
}

GameObject* EventSystem::Raycast(Scene& scene, Vector2 point) {
  return UiLayout::Raycast(*UiLayout::Current(scene, Screen::width(), Screen::height()), point);
}

void EventSystem::TypeText(const std::string& utf8) {
  if (InputField* f = InputField::Focused()) f->AppendText(utf8);
}

void EventSystem::Backspace() {
  if (InputField* f = InputField::Focused()) f->Backspace();
}

void EventSystem::EditKey(InputField::EditKey key, bool shift) {
  if (InputField* f = InputField::Focused()) f->Edit(key, shift);
}

void EventSystem::Submit() {
  if (InputField* f = InputField::Focused()) f->DeactivateInputField();
}

// Kept until the next Step, which finds the scroll view under the point in that frame's layout.
void EventSystem::Wheel(Vector2 point, Vector2 delta) { S().wheel.push_back({point, delta}); }

}  // namespace engine
