#pragma once
// The launcher ball: kept on the field in a main level; in the survival mode a block that
// reaches it ends the game.
#include "platform/scene/Component.h"

namespace engine {
class Collider2D;
}

class MainBallScript : public engine::Behaviour<MainBallScript> {
 public:
  // The launcher meets returning balls only where volleys return to it: survival shots start
  // on it and must not end there.
  static constexpr int kBlockLayer = 0;
  static constexpr int kBallLayer = 1;

  void Update() override;
  void OnContact(const engine::GameObjectPtr& other) override;
};
