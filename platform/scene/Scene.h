#pragma once
// The scene: root objects, lookups, the per-frame calls of components, timed routines and
// deferred destruction. The engine's frame loop calls the Run* phases in order.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/GameObject.h"

namespace engine {

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The scene that static lookups and new objects use.
  static Scene* Current();
  static void SetCurrent(Scene* scene);

  GameObjectPtr CreateObject(std::string name, GameObject* parent = nullptr);
  // Takes a detached subtree into the scene under `parent` (or at the root).
  void Adopt(const GameObjectPtr& object, GameObject* parent);
  // Takes several roots at once: every one is in place before the first Awake runs.
  void AdoptAll(const std::vector<GameObjectPtr>& roots);

  const std::vector<GameObjectPtr>& Roots() const { return roots_; }
  // Moves on whenever an object joins or leaves the scene, moves to another parent, is
  // activated or deactivated, or gains, enables or disables a component: what is derived from
  // the hierarchy alone (the UI layout) stays valid while it stands still. No two scenes, nor two
  // states of one, share a value.
  uint64_t Revision() const { return revision_; }
  // Components that have woken in this scene and not left it.
  size_t ComponentCount() const { return components_.size() - vacated_; }
  GameObjectPtr Find(std::string_view name) const;  // active only, hierarchy order
  GameObjectPtr FindWithTag(std::string_view tag) const;
  std::vector<GameObjectPtr> FindGameObjectsWithTag(std::string_view tag) const;
  GameObject* FindPath(std::string_view path) const;  // "Root/Child/…", inactive included

  void Destroy(const GameObjectPtr& object, float delaySeconds);
  void DestroyImmediate(const GameObjectPtr& object);

  // Frame phases.
  void RunStarts();
  void RunUpdates();
  void RunRoutines();
  void RunLateUpdates();
  void RunDestructions();
  void BroadcastFocus(bool hasFocus);
  void BroadcastPause(bool paused);
  void BroadcastQuit();

  // Routines, normally reached through Component.
  void StartRoutine(Component* owner, const std::string& name, Routine routine);
  void StopRoutine(Component* owner, const std::string& name);
  void StopAllRoutines(Component* owner);
  int RunningRoutines(const Component* owner) const;
  // The game time of the next thing due by the clock: a routine's wait running out or a delayed
  // destruction; infinity when nothing waits.
  double NextDue() const;

 private:
  friend class GameObject;
  friend class Component;
  struct RoutineEntry {
    Component* owner;
    std::string ownerName;  // kept: the owner may be gone when an error is reported
    std::string name;
    Routine routine;
    bool running = false;
    bool stopped = false;
  };
  // A component waiting for its start. It is listed again each time it comes back to life
  // before starting; `previous` is its entry before this one.
  struct StartEntry {
    Component* component;
    size_t previous;
  };
  struct PendingDestroy {
    std::weak_ptr<GameObject> object;
    double dueTime;
  };

  void MarkChanged();
  void Register(Component* c);
  void QueueStart(Component* c);
  void Unregister(Component* c);
  void RemoveRoot(GameObject* object);
  void Step(RoutineEntry& entry);
  void ForEachLive(const std::function<void(Component*)>& call, bool needsStart);
  void Compact();

  std::vector<GameObjectPtr> roots_;
  std::vector<Component*> components_;  // registration order; null where one left
  std::vector<StartEntry> pendingStart_;
  std::vector<std::unique_ptr<RoutineEntry>> routines_;
  std::vector<PendingDestroy> pendingDestroy_;
  size_t vacated_ = 0;  // null entries in components_
  uint64_t revision_ = 0;
  int iterating_ = 0;
};

}  // namespace engine
