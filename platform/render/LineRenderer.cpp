#include "platform/render/LineRenderer.h"

#include <algorithm>
#include <string>

#include "platform/render/RenderFields.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"

namespace engine {
REGISTER_COMPONENT(LineRenderer);

void LineRenderer::SetPosition(int index, Vector3 world) {
  if (index < 0 || index >= positionCount) return;
  // Setting index 3 of an empty list also creates points 0 to 2 with default values.
  if (static_cast<int>(positions_.size()) <= index) positions_.resize(index + 1);
  positions_[index] = world;
}

Vector3 LineRenderer::GetPosition(int index) const {
  // The bound is the stored size, so points kept from a larger positionCount stay readable.
  return index >= 0 && index < static_cast<int>(positions_.size()) ? positions_[index] : Vector3{};
}

std::vector<Vector3> LineRenderer::Points() const {
  // With a count of 3 and two stored points, the third is a default point.
  std::vector<Vector3> out(static_cast<size_t>(std::max(0, positionCount)));
  for (size_t i = 0; i < out.size() && i < positions_.size(); ++i) out[i] = positions_[i];
  return out;
}

void LineRenderer::ReadFields(FieldReader& f) {
  f.Read("positionCount", positionCount, 0, kMaxPositions);
  f.Read("startWidth", startWidth);
  f.Read("endWidth", endWidth);
  f.Read("startColor", startColor);
  f.Read("endColor", endColor);
  f.Read("sortingOrder", sortingOrder);
  f.Read("dotSpacing", dotSpacing, 0.0f, 1e6f);
  ReadSprite(f, "dotSprite", dotSprite);
  if (const auto* v = f.Raw("positions")) {
    if (!v->is_array() || v->size() > static_cast<size_t>(kMaxPositions))
      f.Fail("positions", "must be a list of at most " + std::to_string(kMaxPositions) + " [x, y] points");
    positions_.clear();
    for (const auto& p : *v) {
      if (!p.is_array() || p.size() < 2 || p.size() > 3) f.Fail("positions", "must be a list of [x, y] points");
      const char* shape = "a list of [x, y] points";
      positions_.push_back({f.Number("positions", p[0], shape), f.Number("positions", p[1], shape),
                            p.size() > 2 ? f.Number("positions", p[2], shape) : 0.0f});
    }
    if (!f.Has("positionCount")) positionCount = static_cast<int>(positions_.size());
  }
}

}  // namespace engine
