/*
 * Converts between screen pixels and world units for an unrotated orthographic view, and keeps the
 * list of enabled cameras from which main() picks. OnEnable and OnDisable maintain that list. Both
 * conversions pass through view coordinates of -1 to 1, scaled by HalfWidth() and
 * orthographicSize, so they undo each other while the eye and the screen size stay the same.
 */
#include "platform/render/Camera.h"

#include <algorithm>
#include <vector>

#include "platform/core/Screen.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"

namespace engine {
REGISTER_COMPONENT(Camera);

namespace {
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> cameras;
  return cameras;
}
}  // namespace

Camera* Camera::main() {
  for (Camera* c : Cameras())
    if (c->gameObject()->CompareTag("MainCamera")) return c;
  return Cameras().empty() ? nullptr : Cameras().front();
}

void Camera::OnEnable() { Cameras().push_back(this); }
// The other cameras keep their order, which decides the fallback in main().
void Camera::OnDisable() { std::erase(Cameras(), this); }

float Camera::HalfWidth() const {
  // A size of 5 on a 1600 by 900 screen gives 8.89.
  return orthographicSize * static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
  Vector3 eye = gameObject()->Position();
  float nx = s.x / static_cast<float>(Screen::width()) * 2.0f - 1.0f;
  float ny = s.y / static_cast<float>(Screen::height()) * 2.0f - 1.0f;
  return {eye.x + nx * HalfWidth(), eye.y + ny * orthographicSize, eye.z + s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 w) const {
  Vector3 eye = gameObject()->Position();
  float nx = (w.x - eye.x) / HalfWidth();
  float ny = (w.y - eye.y) / orthographicSize;
  return {(nx + 1.0f) * 0.5f * static_cast<float>(Screen::width()),
          (ny + 1.0f) * 0.5f * static_cast<float>(Screen::height()), w.z - eye.z};
}

void Camera::ReadFields(FieldReader& f) {
  // Screen points are divided by it.
  f.Read("orthographicSize", orthographicSize, 0.001f, 100000);
  f.Read("backgroundColor", backgroundColor);
}

}  // namespace engine
