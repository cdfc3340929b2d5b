#include "platform/scene/FieldReader.h"

#include <cstdio>
#include <stdexcept>

namespace engine {

FieldReader::FieldReader(const Json& fields, const GameObject& owner, std::vector<Fixup>& fixups,
                         std::function<GameObject*(const std::string&)> resolve)
    : fields_(fields), owner_(owner), fixups_(fixups), resolve_(std::move(resolve)) {}

bool FieldReader::Has(const std::string& key) const { return fields_.is_object() && fields_.contains(key); }

const FieldReader::Json* FieldReader::Raw(const std::string& key) const {
  return Has(key) ? &fields_.at(key) : nullptr;
}

void FieldReader::Fail(const std::string& key, const std::string& what) const {
  throw std::runtime_error(owner_.Path() + ": field \"" + key + "\" " + what);
}

void FieldReader::Read(const std::string& key, bool& out) const {
  if (const Json* v = Raw(key)) {
    if (!v->is_boolean()) Fail(key, "must be true or false");
    out = v->get<bool>();
  }
}

void FieldReader::Read(const std::string& key, int& out) const {
  if (const Json* v = Raw(key)) {
    if (!v->is_number_integer()) Fail(key, "must be a whole number");
    out = v->get<int>();
  }
}

void FieldReader::Read(const std::string& key, float& out) const {
  if (const Json* v = Raw(key)) {
    if (!v->is_number()) Fail(key, "must be a number");
    out = v->get<float>();
  }
}

void FieldReader::Read(const std::string& key, std::string& out) const {
  if (const Json* v = Raw(key)) {
    if (!v->is_string()) Fail(key, "must be a text");
    out = v->get<std::string>();
  }
}

namespace {
bool NumberArray(const nlohmann::ordered_json& v, size_t minSize, size_t maxSize) {
  if (!v.is_array() || v.size() < minSize || v.size() > maxSize) return false;
  for (const auto& e : v)
    if (!e.is_number()) return false;
  return true;
}
}  // namespace

void FieldReader::Read(const std::string& key, Vector2& out) const {
  if (const Json* v = Raw(key)) {
    if (!NumberArray(*v, 2, 2)) Fail(key, "must be [x, y]");
    out = {(*v)[0].get<float>(), (*v)[1].get<float>()};
  }
}

void FieldReader::Read(const std::string& key, Vector3& out) const {
  if (const Json* v = Raw(key)) {
    if (!NumberArray(*v, 2, 3)) Fail(key, "must be [x, y] or [x, y, z]");
    out = {(*v)[0].get<float>(), (*v)[1].get<float>(), v->size() > 2 ? (*v)[2].get<float>() : 0.0f};
  }
}

Color FieldReader::ParseColor(const Json& v) {
  if (NumberArray(v, 3, 4))
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() > 3 ? v[3].get<float>() : 1.0f};
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    unsigned r, g, b, a = 255;
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
        std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3 &&
        (s.size() == 7 || std::sscanf(s.c_str() + 7, "%2x", &a) == 1))
      return Color::FromBytes(r, g, b, a);
  }
  throw std::invalid_argument("must be [r, g, b, a] or \"#RRGGBB\"");
}

void FieldReader::Read(const std::string& key, Color& out) const {
  if (const Json* v = Raw(key)) {
    try {
      out = ParseColor(*v);
    } catch (const std::invalid_argument& e) {
      Fail(key, e.what());
    }
  }
}

GameObject* FieldReader::Resolve(const std::string& key, const Json& ref) const {
  if (ref.is_null()) return nullptr;
  if (!ref.is_object() || !ref.contains("ref") || !ref["ref"].is_string()) Fail(key, "must be {\"ref\": \"path\"}");
  const std::string path = ref["ref"].get<std::string>();
  GameObject* target = resolve_(path);
  if (!target) Fail(key, "names \"" + path + "\", which does not exist");
  return target;
}

void FieldReader::Defer(const std::string& key, std::function<void(GameObject*)> apply) const {
  const Json* v = Raw(key);
  if (!v) return;
  Json ref = *v;
  fixups_.push_back([this_key = key, ref, apply, self = *this]() { apply(self.Resolve(this_key, ref)); });
}

void FieldReader::DeferAll(const std::string& key, size_t, std::function<void(size_t, GameObject*)> apply) const {
  const Json* v = Raw(key);
  if (!v) return;
  if (!v->is_array()) Fail(key, "must be a list of references");
  Json refs = *v;
  fixups_.push_back([key, refs, apply, self = *this]() {
    for (size_t i = 0; i < refs.size(); ++i) apply(i, self.Resolve(key, refs[i]));
  });
}

void FieldReader::ReadObject(const std::string& key, GameObjectPtr& out) const {
  Defer(key, [&out](GameObject* o) { out = o ? o->shared_from_this() : nullptr; });
}

void FieldReader::ReadObjects(const std::string& key, std::vector<GameObjectPtr>& out) const {
  DeferAll(key, out.size(), [&out](size_t i, GameObject* o) {
    if (out.size() <= i) out.resize(i + 1);
    out[i] = o ? o->shared_from_this() : nullptr;
  });
}

}  // namespace engine
