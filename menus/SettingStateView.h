#pragma once
// Shows the state of one stored switch on a settings row: the theme ("theme": on while dark)
// or the sound ("sound": on while the sound flag is set). It follows the record, so the row is
// right whichever control flipped the switch.
#include <string>

#include "platform/render/Sprite.h"
#include "platform/scene/Component.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class SettingStateView : public engine::Behaviour<SettingStateView> {
 public:
  std::string setting;
  engine::Text* valueLabel = nullptr;
  engine::Image* icon = nullptr;
  std::string onText = "On", offText = "Off";
  engine::SpritePtr onSprite, offSprite;

  void OnEnable() override { Show(); }
  void LateUpdate() override { Show(); }
  void ReadFields(engine::FieldReader& fields) override;

 private:
  bool IsOn() const;
  void Show();
  int shown_ = -1;  // the state last shown: -1 none yet
};
