#pragma once
// A horizontal value control, drawn as a rounded bar with a fill and a handle; dragging on it
// sets the value.
#include <functional>
#include <vector>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace engine {

class Slider : public Behaviour<Slider> {
 public:
  float minValue = 0, maxValue = 1, value = 0;
  bool wholeNumbers = false;
  bool interactable = true;
  Color backgroundColor{0.16f, 0.19f, 0.28f, 1};
  Color fillColor{0.36f, 0.66f, 1.0f, 1};
  Color handleColor{1, 1, 1, 1};
  bool showHandle = true;

  // Clamps (and rounds, for whole numbers); listeners hear a change.
  void SetValue(float v);
  float normalizedValue() const;
  void SetNormalizedValue(float t);
  void AddListener(std::function<void(float)> listener);

  void ReadFields(FieldReader& fields) override;

 private:
  float Clamped(float v) const;
  struct State {
    std::vector<std::function<void(float)>> listeners;
    State() = default;
    State(const State&) {}
    State& operator=(const State&) { return *this; }
  };
  State state_;
};

}  // namespace engine
