#include "platform/ui/Image.h"

#include "platform/render/RenderFields.h"
#include "platform/scene/ComponentRegistry.h"

namespace engine {
REGISTER_COMPONENT(Image);
REGISTER_COMPONENT(RawImage);

void Image::ReadFields(FieldReader& f) {
  ReadSprite(f, "sprite", sprite);
  f.Read("color", color);
  f.Read("preserveAspect", preserveAspect);
  f.Read("raycastTarget", raycastTarget);
}

void RawImage::ReadFields(FieldReader& f) {
  ReadSprite(f, "texture", texture);
  f.Read("color", color);
  if (const auto* v = f.Raw("uvRect")) {
    if (!v->is_array() || v->size() != 4) f.Fail("uvRect", "must be [x, y, width, height]");
    for (const auto& e : *v)
      if (!e.is_number()) f.Fail("uvRect", "must be [x, y, width, height]");
    uvRect = {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>(), (*v)[3].get<float>()};
  }
  f.Read("raycastTarget", raycastTarget);
}

}  // namespace engine
