#pragma once
// A UI label: wrapped inside its object's rectangle and placed by its alignment.
#include <string>

#include "platform/core/Math.h"
#include "platform/render/TextAnchor.h"
#include "platform/scene/Component.h"

namespace engine {

class Text : public Behaviour<Text> {
 public:
  static constexpr float kMaxFontSize = 1000;
  std::string text;
  float fontSize = 40;  // reference pixels
  Color color;
  TextAnchor alignment{HAlign::Left, VAlign::Top};
  bool bold = false;
  bool wrap = true;             // break lines at the rectangle's width
  bool raycastTarget = false;   // labels let touches through to the control under them

  void ReadFields(FieldReader& fields) override;
};

}  // namespace engine
