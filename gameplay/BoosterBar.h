#pragma once
// The play field's bar of boosters and the recall control: between volleys it shows how many of
// each booster the player has (an empty one greyed), during a volley the recall control and
// the speed-up. A click on a booster reaches the play controller through the button's binding.
#include <vector>

#include "platform/scene/Component.h"

namespace engine {
class Button;
class Text;
}  // namespace engine
class TouchScript;

class BoosterBar : public engine::Behaviour<BoosterBar> {
 public:
  TouchScript* controller = nullptr;
  std::vector<engine::Button*> boosters;  // damage, balls, delete
  std::vector<engine::Text*> counts;      // the same order
  engine::Button* recall = nullptr;
  engine::Text* speed = nullptr;

  void LateUpdate() override;
  void ReadFields(engine::FieldReader& fields) override;
};
