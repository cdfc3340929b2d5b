#include "platform/input/Input.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace engine {
namespace {
InputState* current = nullptr;
}

InputState::InputState() { current = this; }
InputState::~InputState() {
  if (current == this) current = nullptr;
}
InputState* InputState::Current() { return current; }

void InputState::TouchDown(int f, Vector2 p) { queue_.push_back({Event::Down, f, p, true}); }
void InputState::TouchMove(int f, Vector2 p) { queue_.push_back({Event::Move, f, p, true}); }
void InputState::TouchUp(int f, Vector2 p) { queue_.push_back({Event::Up, f, p, false}); }
void InputState::TouchCancel(int f) { queue_.push_back({Event::Cancel, f, {}, false}); }
void InputState::PointerMove(Vector2 p) { queue_.push_back({Event::Pointer, 0, p, false}); }
void InputState::PointerButton(int b, bool down) {
  if (b >= 0 && b < kButtons) queue_.push_back({Event::Button, b, mouse_, down});
}

void InputState::BackKey() { queue_.push_back({Event::Back, 0, {}, true}); }

void InputState::BeginFrame() {
  // Touches that ended last frame are gone; the rest stand still until an event moves them.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  std::fill(std::begin(pressed_), std::end(pressed_), false);
  std::fill(std::begin(released_), std::end(released_), false);
  back_ = false;

  // A second press or release of the same finger or button waits for the next frame, and
  // so does everything after it from that source; other sources go on.
  std::set<int> changedFingers, changedButtons, heldFingers, heldButtons;
  std::deque<Event> deferred;
  for (const Event& e : queue_) {
    bool isButton = e.kind == Event::Button;
    bool isTouch = !isButton && e.kind != Event::Pointer;
    bool transition = isButton || e.kind == Event::Down || e.kind == Event::Up || e.kind == Event::Cancel;
    auto& changed = isButton ? changedButtons : changedFingers;
    auto& held = isButton ? heldButtons : heldFingers;
    if ((isTouch || isButton) && (held.count(e.id) || (transition && changed.count(e.id)))) {
      held.insert(e.id);
      deferred.push_back(e);
      continue;
    }
    Apply(e, changedFingers, changedButtons);
  }
  queue_ = std::move(deferred);
}

void InputState::Apply(const Event& e, std::set<int>& changedFingers, std::set<int>& changedButtons) {
  auto touch = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == e.id; });
  switch (e.kind) {
    case Event::Down:
      if (touch != touches_.end()) break;
      touches_.push_back({e.id, e.position, {}, TouchPhase::Began});
      changedFingers.insert(e.id);
      break;
    case Event::Move:
      if (touch == touches_.end()) break;
      touch->deltaPosition = touch->deltaPosition + (e.position - touch->position);
      touch->position = e.position;
      if (touch->phase == TouchPhase::Stationary) touch->phase = TouchPhase::Moved;
      break;
    case Event::Up:
    case Event::Cancel:
      if (touch == touches_.end()) break;
      if (e.kind == Event::Up) {
        touch->deltaPosition = touch->deltaPosition + (e.position - touch->position);
        touch->position = e.position;
      }
      touch->phase = e.kind == Event::Up ? TouchPhase::Ended : TouchPhase::Canceled;
      changedFingers.insert(e.id);
      break;
    case Event::Pointer:
      mouse_ = e.position;
      break;
    case Event::Back:
      back_ = true;
      break;
    case Event::Button:
      if (held_[e.id] == e.down) break;
      held_[e.id] = e.down;
      (e.down ? pressed_ : released_)[e.id] = true;
      changedButtons.insert(e.id);
      break;
  }
}

bool InputState::GetMouseButton(int b) const { return b >= 0 && b < kButtons && held_[b]; }
bool InputState::GetMouseButtonDown(int b) const { return b >= 0 && b < kButtons && pressed_[b]; }
bool InputState::GetMouseButtonUp(int b) const { return b >= 0 && b < kButtons && released_[b]; }

namespace {
const InputState& State() {
  if (!current) throw std::logic_error("no input state");
  return *current;
}
}  // namespace

int Input::touchCount() { return current ? current->touchCount() : 0; }
Touch Input::GetTouch(int i) { return State().GetTouch(i); }
Vector2 Input::mousePosition() { return current ? current->mousePosition() : Vector2{}; }
bool Input::GetMouseButton(int b) { return current && current->GetMouseButton(b); }
bool Input::GetMouseButtonDown(int b) { return current && current->GetMouseButtonDown(b); }
bool Input::GetMouseButtonUp(int b) { return current && current->GetMouseButtonUp(b); }
bool Input::GetBackDown() { return current && current->GetBackDown(); }

}  // namespace engine
