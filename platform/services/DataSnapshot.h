#pragma once
// What one place of the realtime database held at one moment: its children, each by key with
// its value as raw JSON text, in the database's key order. The database client builds it from
// the value of a read or of a listener's event; readers never see a half-built one, since it
// does not change once made.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class DataSnapshot {
 public:
  struct Child {
    std::string key;
    std::string rawJson;
    bool operator==(const Child&) const = default;
  };

  // A place that holds nothing.
  DataSnapshot() = default;
  // Children in any order; they are kept in the database's key order. Of two children with one
  // key the later one is kept, as the database would hold it after writing both.
  explicit DataSnapshot(std::vector<Child> children);

  // The value of a place as JSON text. An object gives one child per member and an array one
  // per element, keyed by its index; null members and elements are places that do not exist. A
  // single value (a number, a text) has no children. Bad JSON (or JSON nested deeper than
  // kMaxJsonDepth) gives nullopt, with the reason in `error`.
  static std::optional<DataSnapshot> FromJson(const std::string& text, std::string* error = nullptr);

  int64_t ChildrenCount() const { return static_cast<int64_t>(children_.size()); }
  bool HasChildren() const { return !children_.empty(); }
  const std::vector<Child>& Children() const { return children_; }

  // The database's key order: keys that are 32-bit integers written in decimal ("0", "17",
  // "-3") come first, by their number; then every other key, by its bytes.
  static bool KeyBefore(std::string_view a, std::string_view b);

 private:
  std::vector<Child> children_;
};

}  // namespace engine
