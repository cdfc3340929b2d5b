#include "menus/GiftController.h"

#include <stdexcept>
#include <string>

#include "menus/ButtonActions.h"
#include "menus/ShortDate.h"
#include "platform/core/Calendar.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

using engine::Button;
using engine::GameObject;
namespace chr = std::chrono;

REGISTER_COMPONENT(GiftController);

namespace {

Button* ButtonOf(GameObject* day) {
  auto* button = day->GetComponent<Button>();
  if (!button) throw std::runtime_error("the gift day \"" + day->name + "\" has no Button");
  return button;
}

void ShowClaimed(GameObject* day, bool claimed) {
  if (GameObject* mark = day->FindChild("Claimed")) mark->SetActive(claimed);
}

Settings::DateTime Today() { return chr::sys_days{engine::Calendar::Today()}; }

}  // namespace

void GiftController::Awake() {
  if (!saveBtn) throw std::runtime_error("the gift panel has no save button");
  saveBtn->AddListener(&Settings::SaveSettings);

  GameObject* dateLine = infoPanel && infoPanel->ChildCount() > 0 ? infoPanel->GetChild(0) : nullptr;
  auto* date = dateLine ? dateLine->GetComponent<engine::Text>() : nullptr;
  if (!date) throw std::runtime_error("the gift panel's info has no first child with a Text for the date");
  date->text = LastLoadText(Settings::GetLastDate());

  if (!panel) throw std::runtime_error("the gift panel has no panel of day buttons");
  for (int i = 0; i < kDays; ++i) {
    if (i >= panel->ChildCount())
      throw std::runtime_error("the gift days need " + std::to_string(kDays) + " buttons, \"" + panel->name +
                               "\" has " + std::to_string(panel->ChildCount()));
    buttons[i] = panel->GetChild(i);
  }
  for (GameObject* day : buttons) ButtonOf(day)->AddListener([this, day] { Claim(day); });

  ActivateGifts();
  ShowClaimedDays();
}

void GiftController::ActivateGifts() {
  const chr::year_month_day today = engine::Calendar::Today();
  const chr::year_month_day last{chr::floor<chr::days>(Settings::GetLastDate())};
  for (int i = 0; i < kDays; ++i) {
    Button* button = ButtonOf(buttons[i]);
    button->interactable = false;
    if (i != Settings::GetDay()) continue;
    const bool open = GiftIsOpen(today, last);
    button->interactable = open;
    ButtonActions::isActiveGift(open);
  }
}

bool GiftController::GiftIsOpen(chr::year_month_day today, chr::year_month_day lastClaim) {
  return chr::sys_days{today} - chr::sys_days{lastClaim} >= chr::days{2};
}

void GiftController::Claim(GameObject* day) {
  Settings::SetDate(Today());
  Settings::SetGift(day->name);
  Settings::SetDay();
  ButtonOf(day)->interactable = false;
  ShowClaimed(day, true);
}

void GiftController::ShowClaimedDays() {
  for (int i = 0; i < kDays; ++i) ShowClaimed(buttons[i], i < Settings::GetDay());
}

void GiftController::OnDestroy() {
  panel.reset();
  infoPanel.reset();
  buttons.fill(nullptr);
}

void GiftController::ReadFields(engine::FieldReader& fields) {
  fields.ReadObject("panel", panel);
  fields.ReadObject("infoPanel", infoPanel);
  fields.ReadComponent("saveBtn", saveBtn);
}
