#pragma once
// Creeps a survival block straight towards the world origin, where the launcher stands.
#include "platform/scene/Component.h"

class MoveBlock : public engine::Behaviour<MoveBlock> {
 public:
  static constexpr float kSpeed = 0.05f;  // world units per second
  void Update() override;
};
