#include "platform/render/LineRenderer.h"

#include <algorithm>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"

namespace engine {
REGISTER_COMPONENT(LineRenderer);

void LineRenderer::SetPosition(int index, Vector3 world) {
  if (index < 0 || index >= positionCount) return;
  if (static_cast<int>(positions_.size()) <= index) positions_.resize(index + 1);
  positions_[index] = world;
}

Vector3 LineRenderer::GetPosition(int index) const {
  return index >= 0 && index < static_cast<int>(positions_.size()) ? positions_[index] : Vector3{};
}

std::vector<Vector3> LineRenderer::Points() const {
  std::vector<Vector3> out(static_cast<size_t>(std::max(0, positionCount)));
  for (size_t i = 0; i < out.size() && i < positions_.size(); ++i) out[i] = positions_[i];
  return out;
}

void LineRenderer::ReadFields(FieldReader& f) {
  f.Read("positionCount", positionCount);
  f.Read("startWidth", startWidth);
  f.Read("endWidth", endWidth);
  f.Read("startColor", startColor);
  f.Read("endColor", endColor);
  f.Read("sortingOrder", sortingOrder);
  if (const auto* v = f.Raw("positions")) {
    if (!v->is_array()) f.Fail("positions", "must be a list of [x, y] points");
    positions_.clear();
    for (const auto& p : *v) {
      if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
        f.Fail("positions", "must be a list of [x, y] points");
      positions_.push_back({p[0].get<float>(), p[1].get<float>(), p.size() > 2 && p[2].is_number() ? p[2].get<float>() : 0});
    }
    if (!f.Has("positionCount")) positionCount = static_cast<int>(positions_.size());
  }
}

}  // namespace engine
