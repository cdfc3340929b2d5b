/*
 * Connects a component to its owner and the owner's scene: enabling is passed on to the owner, and
 * routines are handed to the scene with this component as their key. Without an owner in a scene,
 * switching only stores the flag and stopping does nothing.
 */
#include "platform/scene/Component.h"

#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

namespace engine {

bool Component::HandleMessage(const std::string& method, const MessageArgument& argument) {
  return argument.IsNumber() && HandleMessage(method, argument.Number());
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  // Set before the owner is told, so that IsActiveAndEnabled already gives the new answer during
  // the liveness update.
  enabled_ = enabled;
  if (owner_ && owner_->GetScene()) {
    owner_->GetScene()->MarkChanged();
    owner_->UpdateLiveness(this, owner_->activeInHierarchy());
  }
}

bool Component::IsActiveAndEnabled() const {
  return enabled_ && !destroyed_ && owner_ && owner_->activeInHierarchy();
}

void Component::StartRoutine(const std::string& name, Routine routine) {
  // The enabled flag is not part of this test, so a disabled component on an active object can
  // start routines.
  if (!owner_ || !owner_->GetScene() || !owner_->activeInHierarchy() || destroyed_) {
    Log::Error("Routine " + name + " cannot start: " + (owner_ ? owner_->name : std::string("a detached component")) +
               " is not active in the scene");
    return;
  }
  owner_->GetScene()->StartRoutine(this, name, std::move(routine));
}

void Component::StopRoutine(const std::string& name) {
  if (owner_ && owner_->GetScene()) owner_->GetScene()->StopRoutine(this, name);
}

void Component::StopAllRoutines() {
  if (owner_ && owner_->GetScene()) owner_->GetScene()->StopAllRoutines(this);
}

}  // namespace engine
