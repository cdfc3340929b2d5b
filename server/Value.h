#pragma once
// Values as the database holds them. A stored value is a tree of objects whose leaves are
// strings, numbers and booleans: null members and empty objects do not exist, and an array is
// an object keyed by its indexes ("0", "1", ...). The text form puts integer keys first by their
// number and the other keys after them by their bytes, and writes an object back as an array
// when its keys are indexes and more than half of the indexes up to the largest are present.
// Equal values therefore always have the same text, which is what ETags and change detection
// compare.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dbserver {

using Value = nlohmann::json;
using Path = std::vector<std::string>;

// How deep a value may sit below the root: the path's keys and the value's own levels together.
inline constexpr int kMaxDepth = 32;
inline constexpr size_t kMaxKeyBytes = 768;

// A body or a key that the database cannot hold; the message says why, for the client.
class BadValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why `key` cannot name a child ("" is fine): empty, too long, not UTF-8, a control character,
// or one of . $ # [ ] /.
std::string KeyProblem(std::string_view key);

// "0", "17", "-3": a 32-bit integer in its one decimal form. Such keys sort first.
std::optional<int32_t> IntegerKey(std::string_view key);
// The database's key order.
bool KeyBefore(std::string_view a, std::string_view b);
struct KeyLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return KeyBefore(a, b); }
};

// Text from outside to a JSON value: no NUL, no member named twice in one object, nested at most
// `maxDepth` levels. Throws BadValue with the parser's reason.
Value ParseText(const std::string& text, int maxDepth);

// The stored form of `input`, which will sit `depth` keys below the root: nulls, empty objects
// and empty arrays vanish (the result is null when nothing is left), arrays become objects keyed
// by index. Throws BadValue for a bad member name, a number that is not finite or a value that
// sits deeper than kMaxDepth.
Value Normalize(const Value& input, size_t depth);

// The text of a stored value (null gives "null").
std::string Render(const Value& value);
void RenderTo(const Value& value, std::string& out);
// The text of a place's immediate children: objects as `true`, leaves as themselves.
std::string RenderShallow(const Value& value);
// `"text"` with JSON escapes.
std::string Quote(std::string_view text);

// The value at `path` under `root`, or nullptr.
const Value* Find(const Value& root, std::span<const std::string> path);
// Writes `value` (stored form, or null to delete) at `path` under `root`, making the objects on
// the way and dropping the ones a deletion leaves empty. `root` becomes null when it is left
// empty. Leaves on the way are replaced by objects.
void Assign(Value& root, std::span<const std::string> path, Value value);

}  // namespace dbserver
