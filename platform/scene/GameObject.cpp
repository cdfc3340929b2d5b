/*
 * Keeps a tree of objects in which a parent owns its children through shared pointers and a child
 * points back with a raw one, and turns changes of activity into component hooks. SetActive,
 * SetParent and Attach end in UpdateLiveness, which compares component flags with the object's
 * activity and calls only the hooks that are due. An object outside a scene can be built up
 * freely, but none of its hooks run. Copies are therefore made detached and complete by CloneTree
 * before Instantiate hands them to a scene. World transforms are not stored: each call works them
 * out through the chain of parents.
 */
#include "platform/scene/GameObject.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "platform/core/Log.h"
#include "platform/scene/Scene.h"

namespace engine {
namespace {
std::atomic<int> nextId{1};

// Turns counter-clockwise and keeps z: (1, 0) by 90 degrees gives (0, 1). A zero angle returns the
// input exactly, without rounding.
Vector3 RotateZ(Vector3 v, float degrees) {
  if (degrees == 0) return v;
  float r = degrees * 3.14159265358979f / 180.0f;
  float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// Creating objects needs a scene and throws without one, while the Find functions just come back
// empty.
Scene& RequireScene() {
  if (!Scene::Current()) throw std::logic_error("no current scene");
  return *Scene::Current();
}
}  // namespace

GameObject::GameObject(std::string n) : name(std::move(n)), id_(nextId++) {}

GameObject::~GameObject() = default;

GameObjectPtr GameObject::CreateDetached(std::string name) {
  return GameObjectPtr(new GameObject(std::move(name)));
}

GameObjectPtr GameObject::Create(std::string name, GameObject* parent) {
  // The parent's scene wins over the current one, which is needed only when there is no parent or
  // a detached one.
  Scene* scene = parent && parent->scene_ ? parent->scene_ : &RequireScene();
  return scene->CreateObject(std::move(name), parent);
}

GameObjectPtr GameObject::Find(std::string_view name) {
  return Scene::Current() ? Scene::Current()->Find(name) : nullptr;
}
GameObjectPtr GameObject::FindWithTag(std::string_view tag) {
  return Scene::Current() ? Scene::Current()->FindWithTag(tag) : nullptr;
}
std::vector<GameObjectPtr> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  return Scene::Current() ? Scene::Current()->FindGameObjectsWithTag(tag) : std::vector<GameObjectPtr>{};
}

bool GameObject::activeInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return !destroyed_;
}

void GameObject::SetActive(bool active) {
  if (active_ == active || destroyed_) return;
  // Set before the walk below, which reads the flag again through activeInHierarchy.
  active_ = active;
  if (scene_) scene_->MarkChanged();
  UpdateLiveness();
}

// Scales, then rotates, then moves, and repeats this in each parent. With position (10, 0), scale
// 2 and rotation 90, local (1, 0) becomes (2, 0), then (0, 2), then (10, 2).
Vector3 GameObject::TransformPoint(Vector3 local) const {
  Vector3 q = localPosition + RotateZ(localScale.Scaled(local), localRotation);
  return parent_ ? parent_->TransformPoint(q) : q;
}

// Undoes TransformPoint in reverse, starting from the outermost ancestor: (10, 2) in the same
// example goes back to (0, 2), (2, 0) and (1, 0). An axis scaled to zero cannot be undone and
// gives 0 instead of an infinity or NaN.
Vector3 GameObject::InverseTransformPoint(Vector3 world) const {
  Vector3 q = parent_ ? parent_->InverseTransformPoint(world) : world;
  Vector3 p = RotateZ(q - localPosition, -localRotation);
  auto safeDiv = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
  return {safeDiv(p.x, localScale.x), safeDiv(p.y, localScale.y), safeDiv(p.z, localScale.z)};
}

Vector3 GameObject::Position() const {
  return parent_ ? parent_->TransformPoint(localPosition) : localPosition;
}

void GameObject::SetPosition(Vector3 world) {
  localPosition = parent_ ? parent_->InverseTransformPoint(world) : world;
}

// Multiplies axis by axis and leaves rotation out, so it is only approximate for a turned child of
// an unevenly scaled parent.
Vector3 GameObject::LossyScale() const {
  return parent_ ? parent_->LossyScale().Scaled(localScale) : localScale;
}

// The sum is not wrapped: 270 under 180 gives 450.
float GameObject::Rotation() const { return parent_ ? parent_->Rotation() + localRotation : localRotation; }

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
  if (parent == parent_ || parent == this || destroyed_) return;
  if (parent && (parent->destroyed_ || parent->destroying_))
    throw std::logic_error(name + " cannot be put under " + parent->name + ", which is being destroyed");
  // An object in a scene stays in it; a detached tree can be built up freely.
  if (parent && scene_ && parent->scene_ != scene_)
    throw std::logic_error(name + " cannot be put under " + parent->name + ", which is not in its scene");
  // A cycle would make every walk up the parents endless. This is the last check that throws, so a
  // refused move leaves the tree as it was.
  for (GameObject* p = parent; p; p = p->parent_)
    if (p == this) throw std::logic_error("SetParent would make " + name + " its own ancestor");
  // Must be read before Detach, while the old parent still counts.
  Vector3 world = Position();
  // The old parent's list may hold the last reference, which Detach erases.
  GameObjectPtr self = shared_from_this();
  Detach();
  if (parent) {
    parent->children_.push_back(self);
    parent_ = parent;
  } else if (scene_) {
    scene_->roots_.push_back(self);
  }
  // Done before any hook runs, so Awake and OnEnable see the final place. Only the position is
  // kept; rotation and scale stay local and may look different under the new parent.
  if (worldPositionStays) SetPosition(world);
  // A detached tree enters the scene here; without this UpdateLiveness would return at once.
  if (parent && !scene_ && parent->scene_) AttachToScene(parent->scene_);
  if (scene_) scene_->MarkChanged();
  UpdateLiveness();
}

GameObject* GameObject::GetChild(int index) const {
  if (index < 0 || index >= ChildCount())
    throw std::out_of_range(name + " has no child " + std::to_string(index));
  return children_[index].get();
}

GameObjectPtr GameObject::GetChildPtr(int index) const {
  GetChild(index);
  return children_[index];
}

// Takes the first child whose name matches at each step and does not go back to try a later
// sibling of the same name. An empty path gives null, not this object.
GameObject* GameObject::FindChild(std::string_view path) const {
  const GameObject* node = this;
  while (!path.empty() && node) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (const auto& c : node->children_)
      if (c->name == part) {
        next = c.get();
        break;
      }
    node = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<GameObject*>(node == this ? nullptr : node);
}

std::string GameObject::Path() const { return parent_ ? parent_->Path() + "/" + name : name; }

// Takes ownership. On an active object in a scene, Awake and OnEnable may run before this returns,
// so owner_ is set first.
Component* GameObject::Attach(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  if (destroyed_ || destroying_) throw std::logic_error("a component cannot be added to " + name + ", which is being destroyed");
  Component* raw = component.get();
  raw->owner_ = this;
  components_.push_back(std::move(component));
  if (scene_) {
    scene_->MarkChanged();
    UpdateLiveness(raw, activeInHierarchy());
  }
  return raw;
}

void GameObject::SendMessage(const std::string& method, const MessageArgument& argument) {
  if (destroyed_) return;
  bool handled = false;
  // A handler may add components and so move the vector's storage; the loop runs over this copy,
  // and newcomers do not get the message.
  std::vector<Component*> snapshot;
  for (auto& c : components_) snapshot.push_back(c.get());
  GameObjectPtr keep = shared_from_this();
  for (size_t i = 0; i < snapshot.size() && !destroyed_; ++i)
    if (!snapshot[i]->destroyed_ && snapshot[i]->HandleMessage(method, argument)) handled = true;
  if (!handled) Log::Error("SendMessage " + method + " has no receiver on " + name);
}

// Works in two passes, because a component may refer to an object that is copied later than
// itself. The pairs are sorted by original for binary search, using std::less since plain < on
// unrelated pointers has no guaranteed order.
GameObjectPtr GameObject::CloneTree() const {
  std::vector<std::pair<const GameObject*, GameObject*>> copies;
  GameObjectPtr copy = CopyTree(copies);
  const auto byOriginal = [](const auto& a, const auto& b) { return std::less<const GameObject*>()(a.first, b.first); };
  std::sort(copies.begin(), copies.end(), byOriginal);
  const auto copyOf = [&](const GameObject* original) -> GameObject* {
    auto it = std::lower_bound(copies.begin(), copies.end(), std::make_pair(original, nullptr), byOriginal);
    // Null tells the component that the object lies outside the copied subtree.
    return it != copies.end() && it->first == original ? it->second : nullptr;
  };
  for (const auto& [original, made] : copies)
    for (const auto& c : made->components_) c->RemapReferences(copyOf);
  return copy;
}

GameObjectPtr GameObject::CopyTree(std::vector<std::pair<const GameObject*, GameObject*>>& copies) const {
  GameObjectPtr copy(new GameObject(name));
  copies.emplace_back(this, copy.get());
  copy->tag = tag;
  copy->localPosition = localPosition;
  copy->localScale = localScale;
  copy->localRotation = localRotation;
  copy->active_ = active_;
  // The copy has no scene yet, so Attach runs no hooks.
  for (const auto& c : components_) copy->Attach(c->Clone());
  for (const auto& child : children_) {
    GameObjectPtr childCopy = child->CopyTree(copies);
    childCopy->parent_ = copy.get();
    copy->children_.push_back(childCopy);
  }
  return copy;
}

void GameObject::DiscardDetached() {
  if (scene_) return;
  GameObjectPtr keep = shared_from_this();  // its own components may hold the last reference
  // The member is emptied before the components are destroyed, so a destructor that leads back
  // here finds an empty list. The children are handled the same way.
  auto components = std::move(components_);
  components_.clear();
  components.clear();
  auto children = std::move(children_);
  children_.clear();
  for (auto& child : children) {
    child->parent_ = nullptr;
    child->DiscardDetached();
  }
}

// Marks the whole subtree before any hook runs; the hooks come from a later UpdateLiveness.
void GameObject::AttachToScene(Scene* scene) {
  scene_ = scene;
  for (auto& child : children_) child->AttachToScene(scene);
}

void GameObject::Detach() {
  GameObjectPtr keep = shared_from_this();
  if (parent_) {
    auto& siblings = parent_->children_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it)
      if (it->get() == this) {
        siblings.erase(it);
        break;
      }
    parent_ = nullptr;
  } else if (scene_) {
    scene_->RemoveRoot(this);
  }
}

void GameObject::UpdateLiveness() {
  if (!scene_) return;
  bool active = activeInHierarchy();
  // Hooks may add components or move children, so both lists are copied before the loops.
  std::vector<Component*> snapshot;
  for (auto& c : components_) snapshot.push_back(c.get());
  for (Component* c : snapshot) UpdateLiveness(c, active);
  std::vector<GameObjectPtr> children = children_;
  for (auto& child : children) child->UpdateLiveness();
}

void GameObject::UpdateLiveness(Component* c, bool active) {
  if (c->destroyed_) return;
  try {
    if (active && !c->awoken_) {
      // Each flag is set before its hook, so a hook that leads back here does not run twice. Awake
      // runs even for a disabled component; OnEnable waits until it is enabled.
      c->awoken_ = true;
      scene_->Register(c);
      c->Awake();
    }
    bool live = active && c->enabled_;
    if (live && !c->live_) {
      c->live_ = true;
      if (!c->started_) scene_->QueueStart(c);
      c->OnEnable();
    } else if (!live && c->live_) {
      c->live_ = false;
      c->OnDisable();
    }
    // Routines end with their object's activity, whether or not the component was enabled.
    if (!active) scene_->StopAllRoutines(c);
  } catch (const std::exception& e) {
    // One failing component does not stop the others. Its flag stays set, so the failed hook is
    // not tried again for the same change.
    Log::Error(name + ": " + e.what());
  }
}

// Null, detached and already destroyed objects are ignored.
void Destroy(const GameObjectPtr& object, float delaySeconds) {
  if (object && object->GetScene() && !object->IsDestroyed()) object->GetScene()->Destroy(object, delaySeconds);
}

void Destroy(GameObject* object, float delaySeconds) {
  if (object) Destroy(object->shared_from_this(), delaySeconds);
}

GameObjectPtr Instantiate(const GameObjectPtr& original, GameObject* parent) {
  if (!original) throw std::invalid_argument("Instantiate of a missing template");
  GameObjectPtr copy = original->CloneTree();
  Scene* scene = parent && parent->GetScene() ? parent->GetScene() : &RequireScene();
  scene->Adopt(copy, parent);
  return copy;
}

GameObjectPtr Instantiate(const GameObjectPtr& original, Vector3 worldPosition, GameObject* parent) {
  if (!original) throw std::invalid_argument("Instantiate of a missing template");
  GameObjectPtr copy = original->CloneTree();
  // Placed before it joins the scene, so its Awake already sees where it stands.
  copy->localPosition = parent ? parent->InverseTransformPoint(worldPosition) : worldPosition;
  Scene* scene = parent && parent->GetScene() ? parent->GetScene() : &RequireScene();
  scene->Adopt(copy, parent);
  return copy;
}

}  // namespace engine
