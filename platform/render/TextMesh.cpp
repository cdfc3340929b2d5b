#include "platform/render/TextMesh.h"

#include "platform/render/RenderFields.h"
#include "platform/scene/ComponentRegistry.h"

namespace engine {
REGISTER_COMPONENT(TextMesh);

void TextMesh::ReadFields(FieldReader& f) {
  f.Read("text", text);
  f.Read("color", color);
  // World units; the text is rasterised at that height on screen.
  f.Read("characterSize", characterSize, 0, 100);
  ReadAnchor(f, "anchor", anchor);
  f.Read("bold", bold);
  f.Read("sortingOrder", sortingOrder);
}

}  // namespace engine
