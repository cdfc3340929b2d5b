#pragma once
// The physics world of the scene (Box2D 2.4).
#include <memory>

#include "platform/core/Math.h"

namespace engine {

class Physics2D {
 public:
  Physics2D();
  ~Physics2D();
  static Physics2D* Current();

  // One step of `dt` seconds (capped so a stalled frame cannot tunnel), with the contacts it
  // produced reported to the components of both objects afterwards.
  void Step(float dt);
  static constexpr float kMaxStep = 1.0f / 30.0f;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
