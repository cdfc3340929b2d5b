#include "menus/SkinShop.h"

#include <stdexcept>
#include <utility>

#include "platform/render/Sprite.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

using engine::GameObject;

REGISTER_COMPONENT(SkinShop);

namespace {

constexpr const char* kSkinFolder = "Icons/png/";

GameObject* Require(const engine::GameObjectPtr& item, const std::string& key) {
  if (!item) throw std::runtime_error("the store has no item for the skin \"" + key + "\"");
  return item.get();
}

engine::Text* CostLabel(GameObject* item) {
  GameObject* label = item->FindChild("CostPanel/Text");
  auto* text = label ? label->GetComponent<engine::Text>() : nullptr;
  if (!text) throw std::runtime_error("the store item \"" + item->name + "\" has no \"CostPanel/Text\" label");
  return text;
}

// The price's crystal has nothing to say once the skin is owned.
void ShowOwned(GameObject* item) {
  CostLabel(item)->text = SkinShop::kOwnedText;
  if (GameObject* crystal = item->FindChild("CostPanel/Icon")) crystal->SetActive(false);
}

}  // namespace

void SkinShop::InitSkinButtons() {
  const std::pair<const char*, const engine::GameObjectPtr*> skins[] = {{"moon", &moonItem}, {"sun", &sunItem}};
  for (const auto& [key, item] : skins)
    if (Settings::CkeckBallSkin(key)) ShowOwned(Require(*item, key));
  for (const auto& [key, item] : skins) {
    GameObject* object = Require(*item, key);
    auto* button = object->GetComponent<engine::Button>();
    if (!button) throw std::runtime_error("the store item \"" + object->name + "\" has no Button");
    button->AddListener([this, key = std::string(key), object] { OnSkinClick(key, object); });
  }
}

void SkinShop::OnSkinClick(const std::string& key, GameObject* item) {
  Settings::AddBallSkin(key, kSkinPrice);
  if (!Settings::CkeckBallSkin(key)) return;
  ShowOwned(item);
  Settings::SetBall(engine::Sprite::Load(kSkinFolder + key));
}

void SkinShop::OnDestroy() {
  moonItem.reset();
  sunItem.reset();
}

void SkinShop::ReadFields(engine::FieldReader& fields) {
  fields.ReadObject("moonItem", moonItem);
  fields.ReadObject("sunItem", sunItem);
}
