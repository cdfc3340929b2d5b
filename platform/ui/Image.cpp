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
    const char* shape = "[x, y, width, height]";
    if (!v->is_array() || v->size() != 4) f.Fail("uvRect", std::string("must be ") + shape);
    // Fractions of the picture; times its pixel size they must still fit an int.
    uvRect = {f.Number("uvRect", (*v)[0], shape, -100, 100), f.Number("uvRect", (*v)[1], shape, -100, 100),
              f.Number("uvRect", (*v)[2], shape, -100, 100), f.Number("uvRect", (*v)[3], shape, -100, 100)};
  }
  f.Read("raycastTarget", raycastTarget);
}

}  // namespace engine
