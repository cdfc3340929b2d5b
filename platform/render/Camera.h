#pragma once
// Orthographic camera. `orthographicSize` is half the visible height in world units; screen
// points are pixels from the bottom left, with z the depth in front of the camera.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace engine {

class Camera : public Behaviour<Camera> {
 public:
  float orthographicSize = 5;
  Color backgroundColor{0.1f, 0.1f, 0.15f, 1};

  // The camera of the object tagged "MainCamera", else the first enabled one.
  static Camera* main();

  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  float HalfWidth() const;  // visible half width in world units

  void ReadFields(FieldReader& fields) override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
