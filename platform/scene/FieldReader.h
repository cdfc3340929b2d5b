#pragma once
// What a component reads from its entry in scene or template data. Missing keys leave the
// field as it is; a value of the wrong shape is an error naming the object and the key.
// References to other objects are written {"ref": "Path/To/Object"} and are resolved once
// the whole scene exists.
//
// Data files can be changed by players, and numbers from them end up in Box2D (whose assertions
// stop the program on a NaN) and in loop counts: every number read here is finite and within
// ±kMaxMagnitude, or within the narrower range a component gives.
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

  // Beyond this, a number in scene data is taken for a mistake.
  static constexpr double kMaxMagnitude = 1e6;

  void Read(const std::string& key, bool& out) const;
  void Read(const std::string& key, int& out) const;
  void Read(const std::string& key, int& out, int min, int max) const;
  void Read(const std::string& key, float& out) const;
  void Read(const std::string& key, float& out, float min, float max) const;
  void Read(const std::string& key, std::string& out) const;
  void Read(const std::string& key, Vector2& out) const;
  // Both coordinates within [min, max].
  void Read(const std::string& key, Vector2& out, float min, float max) const;
  void Read(const std::string& key, Vector3& out) const;
  // [r, g, b, a] as floats 0..1, or "#RRGGBB" / "#RRGGBBAA".
  void Read(const std::string& key, Color& out) const;
  // One number of a list or object a component reads itself (`value` lies under `key`).
  float Number(const std::string& key, const Json& value, const std::string& shape, float min = -kMaxMagnitude,
               float max = kMaxMagnitude) const;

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

  // A reference inside a value the component reads itself ({"ref": "path"} somewhere under
  // `key`), resolved with the others once the whole scene exists; errors name `key`.
  void ReadReference(const std::string& key, const Json& ref, std::function<void(GameObject*)> apply) const;

  [[noreturn]] void Fail(const std::string& key, const std::string& what) const;
  static Color ParseColor(const Json& value);
  // A number as errors name it: "1000000", "0.001".
  static std::string Format(double value);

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
