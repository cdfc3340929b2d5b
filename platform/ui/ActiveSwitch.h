#pragma once
// Lets controls in scene data open and close an object: a Button bound to it with the message
// "SetActive" shows it (argument 1) or hides it (argument 0); "ToggleActive" flips it.
// Messages reach it while its object is inactive, so a hidden panel can be opened.
#include <string>

#include "platform/scene/Component.h"

namespace engine {

class ActiveSwitch : public Behaviour<ActiveSwitch> {
 public:
  bool HandleMessage(const std::string& method, int argument) override;
};

}  // namespace engine
