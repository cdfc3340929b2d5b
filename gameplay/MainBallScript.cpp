/*
 * Sets each frame what the launcher's collider may meet in the current mode, and ends a survival
 * game when a block touches it. Both parts do nothing without a registered controller and a game.
 */
#include "gameplay/MainBallScript.h"

#include "board/Game.h"
#include "gameplay/TouchScript.h"
#include "platform/physics/Collider2D.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(MainBallScript);

void MainBallScript::Update() {
  TouchScript* controller = Settings::GetTouchScript();
  Game* game = controller ? controller->currentGame.get() : nullptr;
  if (!game) return;
  engine::GameObject* self = gameObject();
  if (auto* collider = self->GetComponent<engine::Collider2D>()) {
    // Built anew each frame, so a change of mode takes effect by itself. Outside survival the ball
    // layer is needed, because contact with the launcher is what ends a landed ball.
    uint32_t meets = engine::Collider2D::LayerBit(kBlockLayer);
    if (game->type != GameTypes::Survive) meets |= engine::Collider2D::LayerBit(kBallLayer);
    collider->contactLayers = meets;
  }
  // The test uses the world height, the shift the local one: under an unmoved, unscaled parent 4.0
  // becomes 0.1.
  if (game->type == GameTypes::Main && self->Position().y > 3.9f) self->localPosition.y += -3.9f;
}

void MainBallScript::OnContact(const engine::GameObjectPtr& other) {
  TouchScript* controller = Settings::GetTouchScript();
  if (!controller || !controller->currentGame || controller->currentGame->type != GameTypes::Survive) return;
  if (other->CompareTag("Block")) controller->CancelGame(true);
}
