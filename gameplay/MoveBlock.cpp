/*
 * Moves its block towards the origin by a step scaled with the frame time, so the speed does not
 * depend on the frame rate.
 */
#include "gameplay/MoveBlock.h"

#include "platform/core/Math.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"

REGISTER_COMPONENT(MoveBlock);

void MoveBlock::Update() {
  engine::GameObject* block = gameObject();
  block->SetPosition(engine::Vector3::MoveTowards(block->Position(), {0, 0, 0}, engine::Time::deltaTime() * kSpeed));
}
