#pragma once
// Text drawn in the world, e.g. the number on a block.
#include <string>

#include "platform/core/Math.h"
#include "platform/render/TextAnchor.h"
#include "platform/scene/Component.h"

namespace engine {

class TextMesh : public Behaviour<TextMesh> {
 public:
  std::string text;
  Color color;
  float characterSize = 0.25f;  // world height of a line at scale 1
  TextAnchor anchor;            // which point of the text sits on the object's position
  bool bold = false;
  int sortingOrder = 0;

  void ReadFields(FieldReader& fields) override;
};

}  // namespace engine
