#include "menus/StoreScript.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

using engine::Button;
using engine::Color;
using engine::Text;

REGISTER_COMPONENT(StoreScript);

namespace {

Text* CaptionOf(Button* tab) { return tab ? tab->gameObject()->GetComponent<Text>() : nullptr; }

void Paint(Button* tab, const Color& color) {
  if (Text* caption = CaptionOf(tab)) caption->color = color;
}

const std::string& NameOf(Button* tab) {
  static const std::string none;
  return tab && tab->gameObject() ? tab->gameObject()->name : none;
}

// Rewritten only when the number changed, so an open store costs nothing while it stands still.
void Show(Text* label, int32_t value) {
  if (!label) return;
  std::string text = std::to_string(value);
  if (label->text != text) label->text = std::move(text);
}

}  // namespace

void StoreScript::Start() {
  white = Color::FromBytes(255, 255, 255, 255);
  yellow = Color::FromBytes(255, 209, 92, 255);
}

void StoreScript::OnEnable() { ShowCounts(); }

void StoreScript::Update() { ShowCounts(); }

void StoreScript::SetColor(Button* current) {
  if (!current || !current->gameObject()) return;
  const std::string& name = current->gameObject()->name;
  const std::array<Button*, 3> tabs{cr, bl, kit};
  for (Button* chosen : tabs) {
    if (!chosen || NameOf(chosen) != name) continue;
    for (Button* tab : tabs) Paint(tab, tab == chosen ? yellow : white);
    return;
  }
}

bool StoreScript::HandleMessage(const std::string& method, const engine::MessageArgument& argument) {
  if (method != "SetColor") return false;
  if (auto object = argument.Object()) SetColor(object->GetComponent<Button>());
  return true;
}

void StoreScript::ShowCounts() {
  Show(crystalsLabel, Settings::GetCrystals());
  const SavedProgress& progress = Settings::GetProgress();
  const std::array<int32_t, 3> boosters{progress.damageAllBooster, progress.addBallsBooster,
                                        progress.deleteLineBooster};
  for (size_t i = 0; i < boosterLabels.size() && i < boosters.size(); ++i) Show(boosterLabels[i], boosters[i]);
}

void StoreScript::ReadFields(engine::FieldReader& fields) {
  fields.ReadComponent("cr", cr);
  fields.ReadComponent("bl", bl);
  fields.ReadComponent("kit", kit);
  fields.ReadComponent("crystalsLabel", crystalsLabel);
  fields.ReadComponents("boosterLabels", boosterLabels);
}
