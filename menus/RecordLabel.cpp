#include "menus/RecordLabel.h"

#include "menus/ButtonActions.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/ui/Text.h"

REGISTER_COMPONENT(RecordLabel);

void RecordLabel::OnEnable() {
  if (auto* text = gameObject()->GetComponent<engine::Text>()) text->text = prefix + std::to_string(ButtonActions::RecordValue(category));
}

void RecordLabel::ReadFields(engine::FieldReader& fields) {
  fields.Read("category", category);
  fields.Read("prefix", prefix);
}
