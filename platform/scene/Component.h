#pragma once
// The base of every behaviour attached to a scene object.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/scene/MessageArgument.h"
#include "platform/scene/Routine.h"

namespace engine {

class GameObject;
class FieldReader;
using GameObjectPtr = std::shared_ptr<GameObject>;

class Component {
 public:
  Component() = default;
  // A copy (template instantiation) belongs to no object yet and has not started.
  Component(const Component& o) : enabled_(o.enabled_) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  // Hooks called by the engine.
  virtual void Awake() {}                 // once, when the component first lives in an active object
  virtual void Start() {}                 // once, before its first frame
  virtual void Update() {}                // every frame while active and enabled
  virtual void LateUpdate() {}            // after the frame's routines
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnContact(const GameObjectPtr& /*other*/) {}
  virtual void OnApplicationFocus(bool /*hasFocus*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}
  // A named message; returns whether this component handles it. Messages arrive through the
  // first overload, whose default hands a number to the second: a component that only takes
  // numbers ("TakeDamage" 1) overrides the second, one that takes texts or objects the first.
  virtual bool HandleMessage(const std::string& method, const MessageArgument& argument);
  virtual bool HandleMessage(const std::string& /*method*/, int /*argument*/) { return false; }
  // Fields that the scene or a template sets.
  virtual void ReadFields(FieldReader& /*fields*/) {}

  virtual std::unique_ptr<Component> Clone() const = 0;
  // Called on a copy once its whole tree is copied: `copyOf` gives the copy of an object of the
  // copied tree, and null for any object outside it. References into the tree move there.
  virtual void RemapReferences(const std::function<GameObject*(const GameObject*)>& /*copyOf*/) {}

  GameObject* gameObject() const { return owner_; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsActiveAndEnabled() const;

  // Timed routines owned by this component. The first step runs inside StartRoutine.
  void StartRoutine(const std::string& name, Routine routine);
  void StopRoutine(const std::string& name);
  void StopAllRoutines();

 private:
  friend class GameObject;
  friend class Scene;
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool live_ = false;  // OnEnable has run and OnDisable has not
  bool destroyed_ = false;
  size_t sceneIndex_ = 0;  // place in the scene's list of components
  // Its latest entry in the scene's queue of starts, each entry linking to its previous one:
  // leaving the scene then costs as many steps as it has entries, not the whole queue.
  size_t startEntry_ = static_cast<size_t>(-1);
};

// Components derive from Behaviour<Self> to get copying for templates for free.
template <class Self, class Base = Component>
class Behaviour : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Self>(static_cast<const Self&>(*this));
  }
};

}  // namespace engine
