#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"

namespace engine {
REGISTER_COMPONENT(Slider);

float Slider::Clamped(float v) const {
  float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
  v = Clamped(v);
  if (v == value) return;
  value = v;
  auto listeners = state_.listeners;
  for (auto& l : listeners) l(v);
}

float Slider::normalizedValue() const {
  if (maxValue == minValue) return 0;
  return std::clamp((Clamped(value) - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) { SetValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f)); }

void Slider::AddListener(std::function<void(float)> l) {
  if (l) state_.listeners.push_back(std::move(l));
}

void Slider::ReadFields(FieldReader& f) {
  f.Read("minValue", minValue);
  f.Read("maxValue", maxValue);
  f.Read("wholeNumbers", wholeNumbers);
  f.Read("value", value);
  value = Clamped(value);
  f.Read("interactable", interactable);
  f.Read("backgroundColor", backgroundColor);
  f.Read("fillColor", fillColor);
  f.Read("handleColor", handleColor);
  f.Read("showHandle", showHandle);
}

}  // namespace engine
