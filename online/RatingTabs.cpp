#include "online/RatingTabs.h"

#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

REGISTER_COMPONENT(RatingTabs);

void RatingTabs::LateUpdate() {
  // A table of another scene, or none built yet, marks no category.
  const bool built = ButtonCreator::ratingTable && ButtonCreator::ratingTable == ButtonActions::RatingContentTable();
  const std::string shown = built ? ButtonCreator::ratingShown.category : std::string();
  if (painted_ == shown) return;
  painted_ = shown;
  size_t index = 0;
  for (engine::Button* button : gameObject()->GetComponentsInChildren<engine::Button>()) {
    const bool selected = index < kCategories.size() && shown == kCategories[index];
    ++index;
    engine::GameObject* tab = button->gameObject();
    if (auto* image = tab->GetComponent<engine::Image>()) image->color = selected ? selectedColor : normalColor;
    if (auto* label = tab->GetComponentInChildren<engine::Text>()) label->color = selected ? selectedLabel : normalLabel;
  }
}

void RatingTabs::ReadFields(engine::FieldReader& fields) {
  fields.Read("selectedColor", selectedColor);
  fields.Read("normalColor", normalColor);
  fields.Read("selectedLabel", selectedLabel);
  fields.Read("normalLabel", normalLabel);
}
