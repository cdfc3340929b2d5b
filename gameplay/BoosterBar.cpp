#include "gameplay/BoosterBar.h"

#include <string>

#include "gameplay/TouchScript.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(BoosterBar);

namespace {
constexpr engine::Color kBadgeFull{0.89f, 0.27f, 0.32f, 1};
constexpr engine::Color kBadgeEmpty{0.33f, 0.38f, 0.52f, 1};

// Writes only on a difference, so a label that stays the same is not touched each frame; Show does
// likewise for visibility.
void SetText(engine::Text* label, const std::string& text) {
  if (label && label->text != text) label->text = text;
}

void Show(engine::Component* c, bool shown) {
  if (c && c->gameObject()->activeSelf() != shown) c->gameObject()->SetActive(shown);
}
}  // namespace

void BoosterBar::LateUpdate() {
  const SavedProgress& p = Settings::GetProgress();
  const int owned[3] = {p.damageAllBooster, p.addBallsBooster, p.deleteLineBooster};
  const bool apply = controller && controller->BoostersApply();
  const bool volley = controller && controller->VolleyInPlay();
  for (size_t i = 0; i < boosters.size() && i < 3; ++i) {
    if (!boosters[i]) continue;
    const bool usable = apply && !volley && owned[i] > 0;
    boosters[i]->interactable = usable;
    Show(boosters[i], apply && !volley);
    // The button tints only its own picture: the icon fades with it.
    if (auto* icon = boosters[i]->gameObject()->FindChild("Icon"))
      if (auto* image = icon->GetComponent<engine::Image>()) image->color.a = usable ? 1.0f : 0.35f;
    if (i < counts.size() && counts[i]) {
      SetText(counts[i], std::to_string(owned[i]));
      // The badge is red while there is one to use.
      if (auto* badge = counts[i]->gameObject()->Parent()->GetComponent<engine::Image>())
        badge->color = owned[i] > 0 ? kBadgeFull : kBadgeEmpty;
    }
  }
  Show(recall, volley);
  const float scale = engine::Time::timeScale();
  Show(speed, volley && scale > 1);
  // Appended, not prefixed: GCC 12 misreads "x" + string as an overlapping copy (-Wrestrict).
  if (scale > 1) SetText(speed, std::string("x").append(std::to_string(static_cast<int>(scale + 0.5f))));
}

void BoosterBar::ReadFields(engine::FieldReader& fields) {
  fields.ReadComponent<TouchScript>("controller", controller);
  fields.ReadComponents<engine::Button>("boosters", boosters);
  fields.ReadComponents<engine::Text>("counts", counts);
  fields.ReadComponent<engine::Button>("recall", recall);
  fields.ReadComponent<engine::Text>("speed", speed);
}
