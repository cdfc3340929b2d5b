#pragma once
// Routes touches and the pointer to the UI, once per frame in the input phase. Each touch and
// the pointer's left button is a separate pointer:
//  - a press picks the topmost object that takes touches (EventSystem::Raycast) and the
//    control that owns it (that object or its nearest ancestor with a Button, InputField or
//    Slider): a covering panel thus shields what lies under it;
//  - a release over the same control clicks it (Buttons that are interactable) or focuses it
//    (InputFields); a press anywhere else ends editing;
//  - a drag of more than a few pixels inside a ScrollRect scrolls it and cancels the press;
//    a press on a Slider drags its value.
#include <string>

#include "platform/core/Math.h"
#include "platform/ui/InputField.h"

namespace engine {

class GameObject;
class InputState;
class Scene;

class EventSystem {
 public:
  // The frame's UI step. Later calls within the same frame do nothing, so it can be called
  // both by the engine's frame and by code that drives frames by hand. A new scene starts
  // with no pointers held.
  static void Step(Scene& scene, const InputState& input);
  // Forgets every pointer.
  static void Reset();

  // The topmost object that takes touches at a screen point (pixels, origin bottom left).
  static GameObject* Raycast(Scene& scene, Vector2 screenPoint);
  static bool IsPointerOverUI(Scene& scene, Vector2 screenPoint) { return Raycast(scene, screenPoint) != nullptr; }

  // Keyboard and text input for the focused InputField, from the platform.
  static void TypeText(const std::string& utf8);
  static void Backspace();
  static void EditKey(InputField::EditKey key, bool shift);
  static void Submit();  // enter: ends editing
  // A wheel turn over a screen point: scrolls the ScrollRect under it at the next step.
  static void Wheel(Vector2 screenPoint, Vector2 delta);

  // How far (reference pixels) a press may move before it becomes a scroll.
  static constexpr float kDragThreshold = 24;
};

}  // namespace engine
