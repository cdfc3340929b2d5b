/*
 * Ends the game as lost when a block touches this object, in every mode but survival.
 */
#include "gameplay/BottomCollider.h"

#include "board/Game.h"
#include "gameplay/TouchScript.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(BottomCollider);

void BottomCollider::OnContact(const engine::GameObjectPtr& other) {
  TouchScript* registered = Settings::GetTouchScript();
  if (!registered || !registered->currentGame || registered->currentGame->type == GameTypes::Survive) return;
  if (!other->CompareTag("Block")) return;
  // The registered controller only tells the mode; the one that cancels the game is found by tag,
  // and without such a holder nothing happens.
  auto holder = engine::GameObject::FindWithTag("WithTouchScript");
  if (auto* controller = holder ? holder->GetComponent<TouchScript>() : nullptr) controller->CancelGame(false);
}
