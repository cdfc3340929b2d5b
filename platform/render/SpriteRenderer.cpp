/*
 * Makes the component creatable by name from scene data and fills its members from there; an
 * absent key leaves its member unchanged.
 */
#include "platform/render/SpriteRenderer.h"

#include "platform/render/RenderFields.h"
#include "platform/scene/ComponentRegistry.h"

namespace engine {
REGISTER_COMPONENT(SpriteRenderer);

void SpriteRenderer::ReadFields(FieldReader& f) {
  ReadSprite(f, "sprite", sprite);
  f.Read("color", color);
  f.Read("sortingOrder", sortingOrder);
  f.Read("flipX", flipX);
  f.Read("flipY", flipY);
  f.Read("size", size);
}

}  // namespace engine
