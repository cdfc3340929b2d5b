/*
 * Reads typed values out of one object's JSON fields, checking type and range before the output is
 * assigned. A missing key leaves the output as it was, while a bad value throws an error naming
 * the object and the field. References to other objects take two steps: reading queues a fixup,
 * and running the fixup later resolves the path and hands over the object. The queue must
 * therefore run after the objects it names can be found, and while the members it writes to still
 * exist.
 */
#include "platform/scene/FieldReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace engine {

FieldReader::FieldReader(const Json& fields, const GameObject& owner, std::vector<Fixup>& fixups,
                         std::function<GameObject*(const std::string&)> resolve)
    : fields_(fields), owner_(owner), fixups_(fixups), resolve_(std::move(resolve)) {}

// JSON that is not an object counts as having no fields, so every read keeps its default.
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

std::string FieldReader::Format(double value) {
  // Whole numbers are printed in full, since %g would turn 1000000 into 1e+06; 0.25 still goes
  // through %g. The 1e15 limit keeps the cast within range and sends infinities to the other
  // branch.
  if (std::floor(value) == value && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

namespace {
using Json = nlohmann::ordered_json;

std::string Range(double min, double max) { return "from " + FieldReader::Format(min) + " to " + FieldReader::Format(max); }

// Reading through double keeps a huge value (1e39 does not fit a float) from turning into an
// infinity before it is checked.
bool Within(const Json& v, double min, double max) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && d >= min && d <= max;
}

// Both sizes are inclusive, so 2 and 3 accept [1, 2] and [1, 2, 3] but neither [1] nor four
// numbers.
bool NumberArray(const Json& v, size_t minSize, size_t maxSize, double min, double max) {
  if (!v.is_array() || v.size() < minSize || v.size() > maxSize) return false;
  for (const auto& e : v)
    if (!Within(e, min, max)) return false;
  return true;
}
}  // namespace

void FieldReader::Read(const std::string& key, int& out) const {
  Read(key, out, -static_cast<int>(kMaxMagnitude), static_cast<int>(kMaxMagnitude));
}

void FieldReader::Read(const std::string& key, int& out, int min, int max) const {
  if (const Json* v = Raw(key)) {
    // Compared before narrowing: a value past int's range would wrap around.
    bool ok = false;
    // Tested first because is_number_integer is also true for unsigned values, and a huge one
    // would turn negative when read as int64_t.
    if (v->is_number_unsigned()) {
      const uint64_t u = v->get<uint64_t>();
      // Negative bounds are dealt with before the casts, which would make them huge. With a range
      // of -5 to 10, 7 passes because min is not above 0; with a range of -5 to -1, max >= 0 fails
      // and 7 is refused.
      ok = max >= 0 && u <= static_cast<uint64_t>(max) && (min <= 0 || u >= static_cast<uint64_t>(min));
    } else if (v->is_number_integer()) {
      const int64_t i = v->get<int64_t>();
      ok = i >= min && i <= max;
    }
    // A number written with a fraction, even 2.0, matches neither branch and ends here.
    if (!ok) Fail(key, "must be a whole number " + Range(min, max));
    out = static_cast<int>(v->get<int64_t>());
  }
}

void FieldReader::Read(const std::string& key, float& out) const {
  Read(key, out, static_cast<float>(-kMaxMagnitude), static_cast<float>(kMaxMagnitude));
}

void FieldReader::Read(const std::string& key, float& out, float min, float max) const {
  if (const Json* v = Raw(key)) {
    if (!Within(*v, min, max)) Fail(key, "must be a number " + Range(min, max));
    out = v->get<float>();
  }
}

float FieldReader::Number(const std::string& key, const Json& value, const std::string& shape, float min,
                          float max) const {
  if (!Within(value, min, max)) Fail(key, "must be " + shape + " with numbers " + Range(min, max));
  return value.get<float>();
}

void FieldReader::Read(const std::string& key, std::string& out) const {
  if (const Json* v = Raw(key)) {
    if (!v->is_string()) Fail(key, "must be a text");
    out = v->get<std::string>();
  }
}

void FieldReader::Read(const std::string& key, Vector2& out) const {
  Read(key, out, static_cast<float>(-kMaxMagnitude), static_cast<float>(kMaxMagnitude));
}

void FieldReader::Read(const std::string& key, Vector2& out, float min, float max) const {
  if (const Json* v = Raw(key)) {
    if (!NumberArray(*v, 2, 2, min, max)) Fail(key, "must be [x, y] with numbers " + Range(min, max));
    out = {(*v)[0].get<float>(), (*v)[1].get<float>()};
  }
}

void FieldReader::Read(const std::string& key, Vector3& out) const {
  if (const Json* v = Raw(key)) {
    if (!NumberArray(*v, 2, 3, -kMaxMagnitude, kMaxMagnitude))
      Fail(key, "must be [x, y] or [x, y, z] with numbers " + Range(-kMaxMagnitude, kMaxMagnitude));
    // Two numbers set z to 0 rather than keeping the member's earlier z.
    out = {(*v)[0].get<float>(), (*v)[1].get<float>(), v->size() > 2 ? (*v)[2].get<float>() : 0.0f};
  }
}

Color FieldReader::ParseColor(const Json& v) {
  if (NumberArray(v, 3, 4, 0, 1))
    return {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() > 3 ? v[3].get<float>() : 1.0f};
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    unsigned r, g, b, a = 255;
    // The digits are checked beforehand because %2x would also take a sign or skip spaces.
    // "#80FF0040" gives 128, 255, 0 and alpha 64; with seven characters alpha stays 255.
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
        std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) &&
        std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3 &&
        (s.size() == 7 || std::sscanf(s.c_str() + 7, "%2x", &a) == 1))
      return Color::FromBytes(r, g, b, a);
  }
  throw std::invalid_argument("must be [r, g, b, a] with numbers from 0 to 1, or \"#RRGGBB\"");
}

void FieldReader::Read(const std::string& key, Color& out) const {
  if (const Json* v = Raw(key)) {
    // ParseColor knows neither object nor key, so its message is thrown again through Fail, which
    // adds both.
    try {
      out = ParseColor(*v);
    } catch (const std::invalid_argument& e) {
      Fail(key, e.what());
    }
  }
}

GameObject* FieldReader::Resolve(const std::string& key, const Json& ref) const {
  // An explicit null is a valid way to refer to nothing, unlike a path that finds no object, which
  // fails below.
  if (ref.is_null()) return nullptr;
  // The order matters: indexing a const JSON object by a missing key is undefined, so contains
  // comes before the lookup.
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
  // Key, reference and reader are captured by copy because the fixup outlives this call. A
  // malformed reference is thus reported only when the fixup runs.
  fixups_.push_back([this_key = key, ref, apply, self = *this]() { apply(self.Resolve(this_key, ref)); });
}

void FieldReader::DeferAll(const std::string& key, size_t, std::function<void(size_t, GameObject*)> apply) const {
  const Json* v = Raw(key);
  if (!v) return;
  // The list's shape is checked at once, its entries only when the fixup runs.
  if (!v->is_array()) Fail(key, "must be a list of references");
  Json refs = *v;
  fixups_.push_back([key, refs, apply, self = *this]() {
    for (size_t i = 0; i < refs.size(); ++i) apply(i, self.Resolve(key, refs[i]));
  });
}

// Takes the reference itself instead of looking the key up, so it suits one nested inside another
// value; the key serves only for error messages.
void FieldReader::ReadReference(const std::string& key, const Json& ref, std::function<void(GameObject*)> apply) const {
  fixups_.push_back([key, ref, apply = std::move(apply), self = *this]() { apply(self.Resolve(key, ref)); });
}

void FieldReader::ReadObject(const std::string& key, GameObjectPtr& out) const {
  // The member is captured by address, so it must not move or be destroyed before the fixup runs.
  // A null reference clears it.
  Defer(key, [&out](GameObject* o) { out = o ? o->shared_from_this() : nullptr; });
}

void FieldReader::ReadObjects(const std::string& key, std::vector<GameObjectPtr>& out) const {
  DeferAll(key, out.size(), [&out](size_t i, GameObject* o) {
    // Grows the list one slot at a time when the data has more entries than the member. A null
    // reference still takes its slot, so indices match the data.
    if (out.size() <= i) out.resize(i + 1);
    out[i] = o ? o->shared_from_this() : nullptr;
  });
}

}  // namespace engine
