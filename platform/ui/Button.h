#pragma once
// A clickable control. A click is a touch or pointer press that comes up over the same
// button; EventSystem delivers it. The button tints the Image on its own object.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace engine {

class Button : public Behaviour<Button> {
 public:
  bool interactable = true;
  Color normalColor{1, 1, 1, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  void AddListener(std::function<void()> listener);
  void RemoveAllListeners();
  int ListenerCount() const { return static_cast<int>(state_.listeners.size()); }
  // Runs the scene's bindings, then the listeners, in the order they were added. This is the
  // programmatic click: it runs whether or not the button is interactable.
  void Click();

  bool isPressed() const { return state_.pressedBy > 0; }
  // EventSystem's count of the pointers holding the button down while over it.
  void PointerHeld(bool held) { state_.pressedBy = held ? state_.pressedBy + 1 : (state_.pressedBy > 0 ? state_.pressedBy - 1 : 0); }
  // What the button's own image is multiplied by right now.
  Color Tint() const;

  // Scene data may bind clicks to messages: "onClick": [{"ref": "Path/To/Object",
  // "message": "GoHome", "argument": 0}, …]; a click sends each message to its object, in order.
  // The argument is a whole number (0 when left out), a text ("argument": "clasic") or an object
  // of the scene ("argument": {"ref": "Path/To/Object"}, the button's own object too). An object
  // destroyed by the time of the click arrives as null (MessageArgument::Object()), so the
  // receiver still hears the message and decides what a missing object means.
  void ReadFields(FieldReader& fields) override;
  // A copy of a button with the tree around it calls into that copy where the original called
  // into the original's tree.
  void RemapReferences(const std::function<GameObject*(const GameObject*)>& copyOf) override;
  void OnDisable() override { state_.pressedBy = 0; }

  // Longer texts in a binding are taken for a mistake in the data.
  static constexpr size_t kMaxTextArgument = 256;

 private:
  struct Binding {
    std::string message;
    MessageArgument argument;
  };
  std::vector<Binding> bindings_;
  std::vector<GameObjectPtr> bindingTargets_;
  // Listeners are closures over live objects: a copy of the button starts without them.
  struct State {
    std::vector<std::function<void()>> listeners;
    int pressedBy = 0;  // pointers holding it down while over it
    State() = default;
    State(const State&) {}
    State& operator=(const State&) { return *this; }
  };
  State state_;
};

}  // namespace engine
