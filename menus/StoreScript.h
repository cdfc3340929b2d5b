#pragma once
// The store's tabs and its counters: the chosen tab's caption turns yellow, the others white;
// while the store is open its labels follow the player's crystals and boosters.
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/MessageArgument.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

class StoreScript : public engine::Behaviour<StoreScript> {
 public:
  // The three tabs; each carries its caption as a Text on its own object.
  engine::Button* cr = nullptr;
  engine::Button* bl = nullptr;
  engine::Button* kit = nullptr;
  engine::Color white = engine::Color::FromBytes(255, 255, 255, 255);
  engine::Color yellow = engine::Color::FromBytes(255, 209, 92, 255);
  // Optional: the store's crystal balance, and the held damage-all, add-balls and delete-line
  // boosters, in that order.
  engine::Text* crystalsLabel = nullptr;
  std::vector<engine::Text*> boosterLabels;

  void Start() override;
  // Opening the store shows the numbers at once, and they follow the record while it is open.
  void OnEnable() override;
  void Update() override;
  // Highlights the tab named like `current`; a name none of the tabs has changes nothing.
  void SetColor(engine::Button* current);

  // "SetColor" with a tab's object, from the tabs' bindings in the scene.
  bool HandleMessage(const std::string& method, const engine::MessageArgument& argument) override;

  void ReadFields(engine::FieldReader& fields) override;

 private:
  void ShowCounts();
};
