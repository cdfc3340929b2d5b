#pragma once
// The store's two ball skins, "moon" and "sun": a click buys the skin when the player can pay
// for it, and in any case makes an owned skin the player's ball.
#include <cstdint>
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"

class SkinShop : public engine::Behaviour<SkinShop> {
 public:
  static constexpr int32_t kSkinPrice = 10000;
  static constexpr const char* kOwnedText = "Available";

  // Each item carries a Button and the label "CostPanel"/"Text" with its price.
  engine::GameObjectPtr moonItem;
  engine::GameObjectPtr sunItem;

  // Marks the owned skins "Available" and wires the items' buttons; called by the menu's
  // start-up. Throws on an item without its button or, when owned, without its label.
  void InitSkinButtons();

  void OnDestroy() override;
  void ReadFields(engine::FieldReader& fields) override;

 private:
  void OnSkinClick(const std::string& key, engine::GameObject* item);
};
