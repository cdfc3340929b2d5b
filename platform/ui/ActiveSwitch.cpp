/*
 * Turns two text messages into SetActive calls on the component's own object, and returns false
 * for any other message or when it has no object.
 */
#include "platform/ui/ActiveSwitch.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"

namespace engine {
REGISTER_COMPONENT(ActiveSwitch);

bool ActiveSwitch::HandleMessage(const std::string& method, int argument) {
  GameObject* object = gameObject();
  if (!object) return false;
  if (method == "SetActive")
    object->SetActive(argument != 0);
  else if (method == "ToggleActive")
    object->SetActive(!object->activeSelf());
  else
    return false;
  return true;
}

}  // namespace engine
