#include "gameplay/BoosterBar.h"

#include <string>

#include "gameplay/TouchScript.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(BoosterBar);

namespace {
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
  const bool volley = controller && controller->VolleyInPlay();
  const bool usable = controller && controller->Playing() && !volley;
  for (size_t i = 0; i < boosters.size() && i < 3; ++i) {
    if (!boosters[i]) continue;
    boosters[i]->interactable = usable && owned[i] > 0;
    Show(boosters[i], !volley);
    if (i < counts.size()) SetText(counts[i], std::to_string(owned[i]));
  }
  Show(recall, volley);
  const float scale = engine::Time::timeScale();
  Show(speed, volley && scale > 1);
  if (scale > 1) SetText(speed, "x" + std::to_string(static_cast<int>(scale + 0.5f)));
}

void BoosterBar::ReadFields(engine::FieldReader& fields) {
  fields.ReadComponent<TouchScript>("controller", controller);
  fields.ReadComponents<engine::Button>("boosters", boosters);
  fields.ReadComponents<engine::Text>("counts", counts);
  fields.ReadComponent<engine::Button>("recall", recall);
  fields.ReadComponent<engine::Text>("speed", speed);
}
