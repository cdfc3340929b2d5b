#pragma once
// Shows on its object's Text the player's own result in one category ("clasic", "survive" …,
// the keys of the menu's record label), after a prefix; refreshed each time it is shown.
#include <string>

#include "platform/scene/Component.h"

class RecordLabel : public engine::Behaviour<RecordLabel> {
 public:
  std::string category;
  std::string prefix;

  void OnEnable() override;
  void ReadFields(engine::FieldReader& fields) override;
};
