#pragma once
// Touches and the pointer. Screen positions are pixels with the origin at the bottom left.
// Events from the backend (or a test) are queued and become the state of the next frame; a
// touch or button that goes down and up between two frames is seen down in one frame and up
// in the next, so no press is lost.
#include <deque>
#include <set>
#include <vector>

#include "platform/core/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

class InputState {
 public:
  InputState();
  ~InputState();
  static InputState* Current();

  void TouchDown(int finger, Vector2 position);
  void TouchMove(int finger, Vector2 position);
  void TouchUp(int finger, Vector2 position);
  void TouchCancel(int finger);
  void PointerMove(Vector2 position);
  void PointerButton(int button, bool down);
  // The Back key of a phone, Escape on a desktop.
  void BackKey();

  // Called by the frame loop: applies the queued events.
  void BeginFrame();

  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int index) const { return touches_.at(index); }
  const std::vector<Touch>& Touches() const { return touches_; }
  Vector2 mousePosition() const { return mouse_; }
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  bool GetBackDown() const { return back_; }

 private:
  struct Event {
    enum Kind { Down, Move, Up, Cancel, Pointer, Button, Back } kind;
    int id;
    Vector2 position;
    bool down;
  };
  void Apply(const Event& e, std::set<int>& changedFingers, std::set<int>& changedButtons);

  std::deque<Event> queue_;
  std::vector<Touch> touches_;
  Vector2 mouse_;
  static constexpr int kButtons = 3;
  bool held_[kButtons] = {}, pressed_[kButtons] = {}, released_[kButtons] = {};
  bool back_ = false;
};

// The game's view of input: the current frame's state.
class Input {
 public:
  static int touchCount();
  static Touch GetTouch(int index);
  static Vector2 mousePosition();
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  // The Back key went down this frame.
  static bool GetBackDown();
};

}  // namespace engine
