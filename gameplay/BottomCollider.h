#pragma once
// The bottom edge of the play field: a block that reaches it loses the game.
#include "platform/scene/Component.h"

class BottomCollider : public engine::Behaviour<BottomCollider> {
 public:
  void OnContact(const engine::GameObjectPtr& other) override;
};
