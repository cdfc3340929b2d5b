#include "platform/ui/Text.h"

#include "platform/render/RenderFields.h"
#include "platform/scene/ComponentRegistry.h"

namespace engine {
REGISTER_COMPONENT(Text);

void Text::ReadFields(FieldReader& f) {
  f.Read("text", text);
  f.Read("fontSize", fontSize);
  f.Read("color", color);
  ReadAnchor(f, "alignment", alignment);
  f.Read("bold", bold);
  f.Read("wrap", wrap);
  f.Read("raycastTarget", raycastTarget);
}

}  // namespace engine
