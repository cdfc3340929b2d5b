#pragma once
// The menu controller: the application's start-up, the panel switches, the two extra-mode
// starts and the menu's small displays (star and crystal counters, name, avatar).
#include <string>
#include <vector>

#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"

class ButtonActions : public engine::Behaviour<ButtonActions> {
 public:
  // The panel of that name; "PausePanel" is found though it is not switchable; any other
  // name gives the active object "BallGame" (null when it is not active).
  static engine::GameObjectPtr GetPanel(const std::string& panelName);
  // Shows the menu root and hides the play area.
  static void GoHome();
  // Writes the crystal and star counts into the menu's counters.
  static void UpdateStarsAndCrystalsCount();
};
