#pragma once
// What a component reads from its entry in scene or template data. Missing keys leave the
// field as it is; a value of the wrong shape is an error naming the object and the key.
// References to other objects are written {"ref": "Path/To/Object"} and are resolved once
// the whole scene exists.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Math.h"
#include "platform/scene/GameObject.h"

namespace engine {

class FieldReader {
 public:
  using Json = nlohmann::ordered_json;
  using Fixup = std::function<void()>;

  FieldReader(const Json& fields, const GameObject& owner, std::vector<Fixup>& fixups,
              std::function<GameObject*(const std::string&)> resolve);

  bool Has(const std::string& key) const;
  const Json* Raw(const std::string& key) const;
  const GameObject& Owner() const { return owner_; }

  void Read(const std::string& key, bool& out) const;
  void Read(const std::string& key, int& out) const;
  void Read(const std::string& key, float& out) const;
  void Read(const std::string& key, std::string& out) const;
  void Read(const std::string& key, Vector2& out) const;
  void Read(const std::string& key, Vector3& out) const;
  // [r, g, b, a] as floats 0..1, or "#RRGGBB" / "#RRGGBBAA".
  void Read(const std::string& key, Color& out) const;

  void ReadObject(const std::string& key, GameObjectPtr& out) const;
  void ReadObjects(const std::string& key, std::vector<GameObjectPtr>& out) const;
  // The first component of type T on the referenced object.
  template <class T>
  void ReadComponent(const std::string& key, T*& out) const {
    Defer(key, [&out](GameObject* o) { out = o ? o->GetComponent<T>() : nullptr; });
  }
  template <class T>
  void ReadComponents(const std::string& key, std::vector<T*>& out) const {
    DeferAll(key, out.size(), [&out](size_t i, GameObject* o) {
      if (out.size() <= i) out.resize(i + 1, nullptr);
      out[i] = o ? o->GetComponent<T>() : nullptr;
    });
  }

  [[noreturn]] void Fail(const std::string& key, const std::string& what) const;
  static Color ParseColor(const Json& value);

 private:
  void Defer(const std::string& key, std::function<void(GameObject*)> apply) const;
  void DeferAll(const std::string& key, size_t, std::function<void(size_t, GameObject*)> apply) const;
  GameObject* Resolve(const std::string& key, const Json& ref) const;

  const Json& fields_;
  const GameObject& owner_;
  std::vector<Fixup>& fixups_;
  std::function<GameObject*(const std::string&)> resolve_;
};

}  // namespace engine
