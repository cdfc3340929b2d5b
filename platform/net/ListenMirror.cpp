#include "platform/net/ListenMirror.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/services/Json.h"

namespace engine::net {
namespace {

using Child = DataSnapshot::Child;

std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> segments;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = std::min(path.find('/', at), path.size());
    if (slash > at) segments.emplace_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return segments;
}

bool IsNothingText(std::string_view text) { return text == "null" || text == "{}" || text == "[]"; }
bool IsNothing(const Json& value) { return value.is_null() || (value.is_structured() && value.empty()); }

std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The whole value of a write, put together again from its members.
std::string WholeText(StreamWrite&& write) {
  if (write.shape == StreamWrite::Shape::Scalar) return std::move(write.scalar);
  const bool object = write.shape == StreamWrite::Shape::Object;
  std::string text(1, object ? '{' : '[');
  std::unordered_set<std::string_view> names;
  bool repeated = false;
  for (const Child& member : write.members) {
    if (text.size() > 1) text += ',';
    if (object) {
      repeated = repeated || !names.insert(member.key).second;
      text += Dump(Json(member.key));
      text += ':';
    }
    text += member.rawJson;
  }
  text += object ? '}' : ']';
  if (!repeated) return text;
  // Of a repeated name the later value counts, as a parser reads it.
  auto value = ParseJson(text, nullptr);
  return value ? Dump(*value) : text;
}

std::optional<size_t> ArrayIndex(const std::string& key, size_t size) {
  if (key.empty() || key.size() > 19 || (key[0] == '0' && key.size() > 1)) return std::nullopt;
  size_t index = 0;
  for (const char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  return index < size ? std::optional(index) : std::nullopt;
}

Json AsObject(Json&& node) {
  if (node.is_object()) return std::move(node);
  Json object = Json::object();
  if (node.is_array())
    for (size_t i = 0; i < node.size(); ++i)
      if (!IsNothing(node[i])) object[std::to_string(i)] = std::move(node[i]);
  return object;
}

// An array keeps its shape where a write reaches one of its elements; written anywhere else, it
// becomes an object named by its indices.
void SetAt(Json& node, std::span<const std::string> path, Json&& value) {
  if (path.empty()) {
    node = std::move(value);
    return;
  }
  if (node.is_array())
    if (const auto index = ArrayIndex(path.front(), node.size())) return SetAt(node[*index], path.subspan(1), std::move(value));
  if (!node.is_object()) node = AsObject(std::move(node));
  SetAt(node[path.front()], path.subspan(1), std::move(value));
}

// True when there was something to remove; `node` is untouched otherwise.
bool RemoveAt(Json& node, std::span<const std::string> path) {
  Json* child = nullptr;
  if (node.is_array()) {
    if (const auto index = ArrayIndex(path.front(), node.size()); index && !IsNothing(node[*index]))
      child = &node[*index];
  } else if (node.is_object()) {
    if (const auto it = node.find(path.front()); it != node.end()) child = &it.value();
  }
  if (!child) return false;
  if (path.size() > 1) {
    if (!RemoveAt(*child, path.subspan(1))) return false;
    if (!IsNothing(*child)) return true;
  }
  if (node.is_array()) node = AsObject(std::move(node));
  node.erase(path.front());
  return true;
}

struct KeyOrder {
  bool operator()(const std::string& a, const std::string& b) const { return DataSnapshot::KeyBefore(a, b); }
};

// What a write does to one child: remove it, or give it a new text or a new tree.
struct Change {
  enum class Kind { Remove, Text, Tree };
  Kind kind = Kind::Remove;
  std::string text;
  Json tree;
};

class Writes {
 public:
  explicit Writes(const DataSnapshot& place) : place_(place) {}

  bool Write(std::span<const std::string> at, std::string&& text, int depth, std::string* error) {
    // A reader of the child must find it within the depth bound.
    if (at.size() - 1 + static_cast<size_t>(depth) > static_cast<size_t>(kMaxJsonDepth)) {
      *error = "the write would nest the place deeper than " + std::to_string(kMaxJsonDepth) + " levels";
      return false;
    }
    const std::string& key = at.front();
    if (at.size() == 1) {
      changes_[key] = IsNothingText(text) ? Change{} : Change{Change::Kind::Text, std::move(text), {}};
      return true;
    }
    const auto it = changes_.find(key);
    Json tree = it == changes_.end() ? Parsed(Find(key)) : Take(it->second);
    if (IsNothingText(text)) {
      if (!RemoveAt(tree, at.subspan(1))) {
        // Nothing was there: the child keeps its text.
        if (it != changes_.end() && it->second.kind == Change::Kind::Tree) it->second.tree = std::move(tree);
        return true;
      }
    } else {
      auto value = ParseJson(text, error);
      if (!value) return false;
      SetAt(tree, at.subspan(1), std::move(*value));
    }
    changes_[key] = IsNothing(tree) ? Change{} : Change{Change::Kind::Tree, {}, std::move(tree)};
    return true;
  }

  // The place with the changes made: the children not written are copied as they are.
  std::shared_ptr<const DataSnapshot> Result() {
    const std::vector<Child>& old = place_.Children();
    std::vector<Child> next;
    next.reserve(old.size() + changes_.size());
    auto change = changes_.begin();
    auto add = [&next](const std::string& key, Change& c) {
      if (c.kind == Change::Kind::Text) next.push_back({key, std::move(c.text)});
      if (c.kind == Change::Kind::Tree) next.push_back({key, Dump(c.tree)});
    };
    for (const Child& child : old) {
      for (; change != changes_.end() && DataSnapshot::KeyBefore(change->first, child.key); ++change)
        add(change->first, change->second);
      if (change != changes_.end() && change->first == child.key) {
        add(change->first, change->second);
        ++change;
      } else {
        next.push_back(child);
      }
    }
    for (; change != changes_.end(); ++change) add(change->first, change->second);
    return std::make_shared<const DataSnapshot>(std::move(next));
  }

 private:
  const Child* Find(const std::string& key) const {
    const auto& children = place_.Children();
    const auto it = std::lower_bound(children.begin(), children.end(), key, [](const Child& c, const std::string& k) {
      return DataSnapshot::KeyBefore(c.key, k);
    });
    return it != children.end() && it->key == key ? &*it : nullptr;
  }

  static Json Parsed(const Child* child) { return child ? ParseJson(child->rawJson, nullptr).value_or(Json()) : Json(); }

  // The child's value as an earlier write of this event left it.
  static Json Take(Change& change) {
    if (change.kind == Change::Kind::Tree) return std::move(change.tree);
    if (change.kind == Change::Kind::Text) return ParseJson(change.text, nullptr).value_or(Json());
    return Json();
  }

  const DataSnapshot& place_;
  std::map<std::string, Change, KeyOrder> changes_;
};

}  // namespace

bool ListenMirror::Apply(StreamWrite&& write, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  const std::vector<std::string> place = Segments(write.path);
  if (write.kind == StreamWrite::Kind::Put && place.empty()) {
    std::vector<Child> children;
    if (write.shape != StreamWrite::Shape::Scalar) children = std::move(write.members);
    if (std::any_of(children.begin(), children.end(), [](const Child& c) { return IsNothingText(c.rawJson); })) {
      // Of a repeated name only the last value counts, a null one too: it removes the others.
      std::unordered_map<std::string_view, size_t> last;
      for (size_t i = 0; i < children.size(); ++i) last[children[i].key] = i;
      std::vector<bool> keep(children.size());
      for (size_t i = 0; i < children.size(); ++i)
        keep[i] = last[children[i].key] == i && !IsNothingText(children[i].rawJson);
      std::vector<Child> kept;
      for (size_t i = 0; i < children.size(); ++i)
        if (keep[i]) kept.push_back(std::move(children[i]));
      children = std::move(kept);
    }
    value_ = std::make_shared<const DataSnapshot>(std::move(children));
    return true;
  }

  Writes writes(*value_);
  if (write.kind == StreamWrite::Kind::Put) {
    const int depth = write.depth;
    if (!writes.Write(place, WholeText(std::move(write)), depth, error)) return false;
  } else {
    if (write.shape != StreamWrite::Shape::Object) {
      *error = "a patch holds no members";
      return false;
    }
    for (size_t i = 0; i < write.members.size(); ++i) {
      std::vector<std::string> at = place;
      for (auto& segment : Segments(write.members[i].key)) at.push_back(std::move(segment));
      if (at.empty()) {
        *error = "a member of a patch names no place";
        return false;
      }
      if (!writes.Write(at, std::move(write.members[i].rawJson), write.memberDepths[i], error)) return false;
    }
  }
  value_ = writes.Result();
  return true;
}

}  // namespace engine::net
