#include "platform/scene/Scene.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <stdexcept>

#include "platform/core/Log.h"
#include "platform/core/Time.h"

namespace engine {
namespace {
Scene* current = nullptr;
// Shared by all scenes, so that a revision names one scene in one state.
std::atomic<uint64_t> revisions{0};
constexpr size_t kNoEntry = static_cast<size_t>(-1);

template <class F>
void Guarded(const Component* c, const char* hook, F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    Log::Error(std::string(hook) + " of " + (c->gameObject() ? c->gameObject()->name : std::string("?")) + ": " +
               e.what());
  }
}
}  // namespace

Scene::Scene() : revision_(++revisions) {
  if (!current) current = this;
}

void Scene::MarkChanged() { revision_ = ++revisions; }

Scene::~Scene() {
  auto roots = roots_;
  for (auto& r : roots) DestroyImmediate(r);
  routines_.clear();
  if (current == this) current = nullptr;
}

Scene* Scene::Current() { return current; }
void Scene::SetCurrent(Scene* scene) { current = scene; }

GameObjectPtr Scene::CreateObject(std::string name, GameObject* parent) {
  GameObjectPtr object = GameObject::CreateDetached(std::move(name));
  Adopt(object, parent);
  return object;
}

void Scene::Adopt(const GameObjectPtr& object, GameObject* parent) {
  if (!object) return;
  if (parent && (parent->IsDestroyed() || parent->destroying_))
    throw std::logic_error(object->name + " cannot be put under " + parent->name + ", which is being destroyed");
  if (parent && parent->scene_ != this)
    throw std::logic_error(object->name + " cannot be put under " + parent->name + ", which is not in this scene");
  if (parent) {
    object->parent_ = parent;
    parent->children_.push_back(object);
  } else {
    roots_.push_back(object);
  }
  object->AttachToScene(this);
  MarkChanged();
  object->UpdateLiveness();
}

void Scene::AdoptAll(const std::vector<GameObjectPtr>& roots) {
  for (const auto& r : roots) {
    roots_.push_back(r);
    r->AttachToScene(this);
  }
  MarkChanged();
  for (const auto& r : roots) r->UpdateLiveness();
}

GameObjectPtr Scene::Find(std::string_view name) const {
  std::function<GameObjectPtr(const GameObjectPtr&)> search = [&](const GameObjectPtr& o) -> GameObjectPtr {
    if (!o->activeSelf() || o->IsDestroyed()) return nullptr;
    if (o->name == name) return o;
    for (const auto& c : o->Children())
      if (auto found = search(c)) return found;
    return nullptr;
  };
  for (const auto& r : roots_)
    if (auto found = search(r)) return found;
  return nullptr;
}

std::vector<GameObjectPtr> Scene::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObjectPtr> out;
  std::function<void(const GameObjectPtr&)> walk = [&](const GameObjectPtr& o) {
    if (!o->activeSelf() || o->IsDestroyed()) return;
    if (o->tag == tag) out.push_back(o);
    for (const auto& c : o->Children()) walk(c);
  };
  for (const auto& r : roots_) walk(r);
  return out;
}

GameObjectPtr Scene::FindWithTag(std::string_view tag) const {
  auto all = FindGameObjectsWithTag(tag);
  return all.empty() ? nullptr : all.front();
}

GameObject* Scene::FindPath(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (const auto& r : roots_)
    if (r->name == head) {
      if (slash == std::string_view::npos) return r.get();
      if (GameObject* found = r->FindChild(path.substr(slash + 1))) return found;
    }
  return nullptr;
}

void Scene::Destroy(const GameObjectPtr& object, float delaySeconds) {
  if (!object || object->IsDestroyed()) return;
  pendingDestroy_.push_back({object, Time::preciseTime() + std::max(0.0f, delaySeconds)});
}

void Scene::DestroyImmediate(const GameObjectPtr& object) {
  if (!object || object->IsDestroyed() || object->destroying_) return;
  GameObjectPtr keep = object;
  // From here on nothing may be added to it: the hooks below cannot hang new things on it.
  object->destroying_ = true;
  auto children = object->children_;
  for (auto& child : children) DestroyImmediate(child);
  for (size_t i = 0; i < object->components_.size(); ++i) {
    Component* c = object->components_[i].get();
    c->destroyed_ = true;  // so that OnDisable and OnDestroy can tell why they are called
    if (c->live_) {
      c->live_ = false;
      Guarded(c, "OnDisable", [&] { c->OnDisable(); });
    }
    if (c->awoken_) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
    StopAllRoutines(c);
    Unregister(c);
  }
  object->destroyed_ = true;
  object->Detach();
  MarkChanged();
  // Components go now: what they referenced is released, which breaks reference cycles.
  auto components = std::move(object->components_);
  object->components_.clear();
}

void Scene::Register(Component* c) {
  c->sceneIndex_ = components_.size();
  components_.push_back(c);
}

void Scene::QueueStart(Component* c) {
  pendingStart_.push_back({c, c->startEntry_});
  c->startEntry_ = pendingStart_.size() - 1;
}

void Scene::Unregister(Component* c) {
  if (c->sceneIndex_ < components_.size() && components_[c->sceneIndex_] == c) {
    components_[c->sceneIndex_] = nullptr;
    ++vacated_;
  }
  // Every entry goes, also those of a component that started at an earlier one in this pass.
  for (size_t i = c->startEntry_; i != kNoEntry; i = pendingStart_[i].previous) pendingStart_[i].component = nullptr;
  c->startEntry_ = kNoEntry;
  // Mass destruction between frames must not leave the list growing.
  if (iterating_ == 0 && vacated_ > 64 && vacated_ * 2 > components_.size()) Compact();
}

void Scene::RemoveRoot(GameObject* object) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](const GameObjectPtr& r) { return r.get() == object; });
  if (it != roots_.end()) roots_.erase(it);
}

void Scene::RunStarts() {
  // Starts may enable further components; those start in this pass too.
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i].component;
    if (!c || c->started_ || !c->IsActiveAndEnabled()) continue;
    c->started_ = true;
    Guarded(c, "Start", [&] { c->Start(); });
  }
  // Those still waiting keep their order; their entries are linked afresh.
  for (const StartEntry& e : pendingStart_)
    if (e.component) e.component->startEntry_ = kNoEntry;
  std::erase_if(pendingStart_, [](const StartEntry& e) { return !e.component || e.component->started_; });
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i].component;
    pendingStart_[i].previous = c->startEntry_;
    c->startEntry_ = i;
  }
}

void Scene::ForEachLive(const std::function<void(Component*)>& call, bool needsStart) {
  ++iterating_;
  size_t count = components_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = components_[i];
    // live_ follows activity and the enabled flag as they change, so no walk up the hierarchy.
    if (c && c->live_ && (!needsStart || c->started_)) call(c);
  }
  --iterating_;
}

void Scene::RunUpdates() {
  ForEachLive([](Component* c) { Guarded(c, "Update", [&] { c->Update(); }); }, true);
}

void Scene::RunLateUpdates() {
  ForEachLive([](Component* c) { Guarded(c, "LateUpdate", [&] { c->LateUpdate(); }); }, true);
}

void Scene::BroadcastFocus(bool f) {
  ForEachLive([f](Component* c) { Guarded(c, "OnApplicationFocus", [&] { c->OnApplicationFocus(f); }); }, false);
}
void Scene::BroadcastPause(bool p) {
  ForEachLive([p](Component* c) { Guarded(c, "OnApplicationPause", [&] { c->OnApplicationPause(p); }); }, false);
}
void Scene::BroadcastQuit() {
  ForEachLive([](Component* c) { Guarded(c, "OnApplicationQuit", [&] { c->OnApplicationQuit(); }); }, false);
}

void Scene::Step(RoutineEntry& e) {
  e.running = true;
  try {
    e.routine.Resume();
  } catch (const std::exception& ex) {
    Log::Error("Routine " + e.name + " of " + e.ownerName + ": " + ex.what());
    e.stopped = true;
  }
  e.running = false;
  if (e.stopped || e.routine.Done()) {
    e.stopped = true;
    e.routine.Reset();
  }
}

void Scene::StartRoutine(Component* owner, const std::string& name, Routine routine) {
  if (!routine.Valid()) return;
  std::string ownerName = owner->gameObject() ? owner->gameObject()->name : std::string("?");
  routines_.push_back(std::make_unique<RoutineEntry>(RoutineEntry{owner, std::move(ownerName), name, std::move(routine)}));
  Step(*routines_.back().get());
  if (iterating_ == 0) Compact();
}

void Scene::StopRoutine(Component* owner, const std::string& name) {
  for (auto& e : routines_)
    if (e->owner == owner && e->name == name && !e->stopped) {
      e->stopped = true;
      // A routine that stops itself ends at its next wait; any other ends now.
      if (!e->running) e->routine.Reset();
    }
}

void Scene::StopAllRoutines(Component* owner) {
  for (auto& e : routines_)
    if (e->owner == owner && !e->stopped) {
      e->stopped = true;
      if (!e->running) e->routine.Reset();
    }
}

int Scene::RunningRoutines(const Component* owner) const {
  int n = 0;
  for (const auto& e : routines_)
    if (e->owner == owner && !e->stopped) ++n;
  return n;
}

void Scene::RunRoutines() {
  ++iterating_;
  double now = Time::preciseTime();
  unsigned long long frame = Time::frameCount();
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineEntry& e = *routines_[i];
    if (!e.stopped && e.routine.Due(now, frame)) Step(e);
  }
  --iterating_;
  Compact();
}

double Scene::NextDue() const {
  double next = std::numeric_limits<double>::infinity();
  for (const auto& e : routines_)
    if (!e->stopped) next = std::min(next, e->routine.ResumeAt());
  for (const auto& p : pendingDestroy_) next = std::min(next, p.dueTime);
  return next;
}

void Scene::Compact() {
  std::erase_if(routines_, [](const std::unique_ptr<RoutineEntry>& e) { return e->stopped && !e->running; });
  if (iterating_ != 0 || vacated_ == 0) return;
  std::erase(components_, nullptr);
  for (size_t i = 0; i < components_.size(); ++i) components_[i]->sceneIndex_ = i;
  vacated_ = 0;
}

void Scene::RunDestructions() {
  double now = Time::preciseTime();
  std::vector<GameObjectPtr> due;
  std::erase_if(pendingDestroy_, [&](const PendingDestroy& p) {
    auto object = p.object.lock();
    if (!object || object->IsDestroyed()) return true;
    if (p.dueTime > now + 1e-6) return false;
    due.push_back(object);
    return true;
  });
  for (auto& object : due) DestroyImmediate(object);
  Compact();
}

}  // namespace engine
