#include "menus/SettingStateView.h"

#include "platform/render/RenderFields.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(SettingStateView);

bool SettingStateView::IsOn() const { return setting == "theme" ? Settings::isDark() : Settings::isMute(); }

void SettingStateView::Show() {
  const int on = IsOn() ? 1 : 0;
  if (on == shown_) return;
  shown_ = on;
  if (valueLabel) valueLabel->text = on ? onText : offText;
  if (icon && (on ? onSprite : offSprite)) icon->sprite = on ? onSprite : offSprite;
}

void SettingStateView::ReadFields(engine::FieldReader& fields) {
  fields.Read("setting", setting);
  if (setting != "theme" && setting != "sound") fields.Fail("setting", "must be \"theme\" or \"sound\"");
  fields.ReadComponent("valueLabel", valueLabel);
  fields.ReadComponent("icon", icon);
  fields.Read("onText", onText);
  fields.Read("offText", offText);
  engine::ReadSprite(fields, "onSprite", onSprite);
  engine::ReadSprite(fields, "offSprite", offSprite);
}
