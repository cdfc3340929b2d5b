#include "platform/ui/Text.h"

#include "platform/render/RenderFields.h"
#include "platform/scene/ComponentRegistry.h"

namespace engine {
REGISTER_COMPONENT(Text);

void Text::ReadFields(FieldReader& f) {
  f.Read("text", text);
  // Fonts are opened and text rasterised at this size (times the canvas scale).
  f.Read("fontSize", fontSize, 0, kMaxFontSize);
  f.Read("color", color);
  ReadAnchor(f, "alignment", alignment);
  f.Read("bold", bold);
  f.Read("wrap", wrap);
  f.Read("raycastTarget", raycastTarget);
}

}  // namespace engine
