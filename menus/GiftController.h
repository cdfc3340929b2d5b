#pragma once
// The daily gift panel: seven day buttons, of which only the current day's can be pressed, and
// only when the last claim is far enough back on the calendar; a claim grants the day's gift.
#include <array>
#include <chrono>

#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"

namespace engine {
class Button;
}

class GiftController : public engine::Behaviour<GiftController> {
 public:
  static constexpr int kDays = 7;

  // Its first seven children are the day buttons "ButtonDay1" to "ButtonDay7".
  engine::GameObjectPtr panel;
  // The text on its first child shows the last claim date.
  engine::GameObjectPtr infoPanel;
  engine::Button* saveBtn = nullptr;
  std::array<engine::GameObject*, kDays> buttons{};

  // Runs after the menu's creation step has loaded the progress (the menu sits on an ancestor,
  // whose components wake first): wires the buttons, shows the date, opens today's gift.
  void Awake() override;
  // Only the current day's button can be enabled, and only when the gift is open.
  void ActivateGifts();
  // Open two or more calendar days after the last claim, across month and year ends alike (a
  // claim on the 28th of February opens again on the 2nd of March); never before a claim made
  // on a later date than today.
  static bool GiftIsOpen(std::chrono::year_month_day today, std::chrono::year_month_day lastClaim);

  void OnDestroy() override;
  void ReadFields(engine::FieldReader& fields) override;

 private:
  void Claim(engine::GameObject* day);
  // The days already taken in this week's cycle wear their "Claimed" mark, if they have one.
  void ShowClaimedDays();
};
