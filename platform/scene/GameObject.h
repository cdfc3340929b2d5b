#pragma once
// A scene object: name, tag, active flag, hierarchy, transform and components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace engine {

class Scene;

class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  // A free-standing object, in no scene (templates are built this way).
  static GameObjectPtr CreateDetached(std::string name);
  // An object in the current scene, under `parent` (or at the root).
  static GameObjectPtr Create(std::string name, GameObject* parent = nullptr);

  // Scene lookups (current scene): active objects only.
  static GameObjectPtr Find(std::string_view name);
  static GameObjectPtr FindWithTag(std::string_view tag);
  static std::vector<GameObjectPtr> FindGameObjectsWithTag(std::string_view tag);

  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  std::string name;
  std::string tag;
  // Local transform; rotation is in degrees about the z axis.
  Vector3 localPosition;
  Vector3 localScale{1, 1, 1};
  float localRotation = 0;

  int GetInstanceID() const { return id_; }
  bool CompareTag(std::string_view t) const { return tag == t; }
  bool IsDestroyed() const { return destroyed_; }
  Scene* GetScene() const { return scene_; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);

  // World transform.
  Vector3 Position() const;
  void SetPosition(Vector3 world);
  Vector3 LossyScale() const;
  float Rotation() const;
  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;

  // Hierarchy, children in order.
  GameObject* Parent() const { return parent_; }
  void SetParent(GameObject* parent, bool worldPositionStays = false);
  int ChildCount() const { return static_cast<int>(children_.size()); }
  GameObject* GetChild(int index) const;
  GameObjectPtr GetChildPtr(int index) const;
  const std::vector<GameObjectPtr>& Children() const { return children_; }
  // A descendant by path ("Main/Slider"), inactive ones included.
  GameObject* FindChild(std::string_view path) const;
  std::string Path() const;

  // Components.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  Component* AddComponent(std::unique_ptr<Component> component) { return Attach(std::move(component)); }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (const auto& child : children_)
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // Delivers a named message to every component; logs an error when none handles it.
  void SendMessage(const std::string& method, const MessageArgument& argument);
  void SendMessage(const std::string& method, int argument) { SendMessage(method, MessageArgument(argument)); }

  // Copies of this object and its subtree. Components are copied, not re-read; what they refer
  // to inside the subtree is then the copy's (Component::RemapReferences).
  GameObjectPtr CloneTree() const;

  // Takes apart a detached tree that will never join a scene (one whose load was refused): its
  // components go, and with them the references they hold, which may lead back into the tree
  // and would otherwise keep it alive. No hooks run; objects in a scene are left alone.
  void DiscardDetached();

 private:
  friend class Scene;
  friend class Component;
  explicit GameObject(std::string name);
  GameObjectPtr CopyTree(std::vector<std::pair<const GameObject*, GameObject*>>& copies) const;
  Component* Attach(std::unique_ptr<Component> component);
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (const auto& child : children_) child->CollectInChildren<T>(out, includeInactive);
  }
  void AttachToScene(Scene* scene);
  void Detach();
  // Call Awake/OnEnable/OnDisable as activity changes: the whole subtree, or one component.
  void UpdateLiveness();
  void UpdateLiveness(Component* component, bool active);

  int id_;
  bool active_ = true;
  bool destroyed_ = false;
  bool destroying_ = false;  // its destruction hooks are running
  Scene* scene_ = nullptr;
  GameObject* parent_ = nullptr;
  std::vector<GameObjectPtr> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// True while the reference names an object that has not been destroyed.
inline bool Exists(const GameObjectPtr& object) { return object && !object->IsDestroyed(); }
inline bool Exists(const GameObject* object) { return object && !object->IsDestroyed(); }

// Destroys at the end of this frame, or at the end of the first frame `delaySeconds` later.
void Destroy(const GameObjectPtr& object, float delaySeconds = 0);
void Destroy(GameObject* object, float delaySeconds = 0);

// Copies a template (or any object) with its children and components.
GameObjectPtr Instantiate(const GameObjectPtr& original, GameObject* parent = nullptr);
GameObjectPtr Instantiate(const GameObjectPtr& original, Vector3 worldPosition, GameObject* parent = nullptr);

}  // namespace engine
