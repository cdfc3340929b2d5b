/*
 * Turns JSON text into the tree a database stores, looks up and edits places in that tree, and
 * writes it back as text. ParseText gives a plain JSON value that may still hold nulls, arrays and
 * bad member names; Normalize turns that into the stored form, which Assign expects. IntegerKey
 * decides what counts as a numeric key for both the sort order and the choice between array and
 * object text, so a change there moves both. Refused input surfaces as BadValue. Nothing is kept
 * between calls.
 */
#include "server/Value.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>

namespace dbserver {
namespace {

// Length of the UTF-8 sequence at `text[i]`, or 0 when it is not one (overlong forms,
// surrogates and code points past U+10FFFF included).
size_t Utf8Length(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  size_t length;
  uint32_t point;
  // Lead bytes 0xC0 and 0xC1 could start only overlong two-byte forms, so the range begins at 0xC2
  // and the size check at the end needs to cover just lengths 3 and 4.
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    point = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    point = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    point = b & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(i + k) & 0x3F);
  }
  if ((length == 3 && point < 0x800) || (length == 4 && (point < 0x10000 || point > 0x10FFFF))) return 0;
  if (point >= 0xD800 && point <= 0xDFFF) return 0;
  return length;
}

class TooDeep : public std::exception {};

class RepeatedName : public std::exception {
 public:
  explicit RepeatedName(std::string name) : name(std::move(name)) {}
  std::string name;
};

// Removes the library's "[json.exception.parse_error.101] " prefix: the client needs the reason.
std::string ParserReason(const char* what) {
  std::string text = what;
  if (text.rfind("[json.exception.", 0) == 0)
    if (const size_t end = text.find("] "); end != std::string::npos) text.erase(0, end + 2);
  return text;
}

bool IsIndex(std::string_view key, int64_t* index) {
  const auto number = IntegerKey(key);
  if (!number || *number < 0) return false;
  *index = *number;
  return true;
}

using Member = std::pair<std::string_view, const Value*>;

// The views and pointers refer into `object`, which must stay alive and unchanged while the list
// is used.
std::vector<Member> MembersInKeyOrder(const Value::object_t& object) {
  std::vector<Member> members;
  members.reserve(object.size());
  bool integers = false;
  for (const auto& [key, value] : object) {
    members.emplace_back(key, &value);
    integers = integers || IntegerKey(key).has_value();
  }
  // The map already holds them by their bytes, which is the order of keys that are not integers.
  if (integers) std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
    return KeyBefore(a.first, b.first);
  });
  return members;
}

// Invalid UTF-8 is replaced rather than thrown on, because Normalize quotes the very names that
// KeyProblem has refused for not being UTF-8.
void QuoteTo(std::string_view text, std::string& out) {
  out += Value(std::string(text)).dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace

std::string KeyProblem(std::string_view key) {
  if (key.empty()) return "a key cannot be empty";
  if (key.size() > kMaxKeyBytes) return "a key cannot be longer than " + std::to_string(kMaxKeyBytes) + " bytes";
  for (size_t i = 0; i < key.size();) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (c < 0x20 || c == 0x7F) return "a key cannot hold control characters";
    if (c == '.' || c == '$' || c == '#' || c == '[' || c == ']' || c == '/')
      return std::string("a key cannot hold '") + static_cast<char>(c) + "'";
    const size_t length = Utf8Length(key, i);
    if (length == 0) return "a key must be UTF-8 text";
    i += length;
  }
  return "";
}

std::optional<int32_t> IntegerKey(std::string_view key) {
  const bool negative = !key.empty() && key[0] == '-';
  const std::string_view digits = negative ? key.substr(1) : key;
  // Ten digits are enough for 2147483647 and keep the int64_t sum far from overflow. The exact
  // limits are tested after the sign is applied, since -2147483648 fits and 2147483648 does not.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  // Refuses "007" and "-0", so that two different keys cannot share a number; the slots in
  // RenderTo rely on that.
  if (digits[0] == '0' && (digits.size() > 1 || negative)) return std::nullopt;
  int64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (negative) number = -number;
  if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(number);
}

bool KeyBefore(std::string_view a, std::string_view b) {
  const auto ia = IntegerKey(a);
  const auto ib = IntegerKey(b);
  // By number "2" comes before "10", although their bytes sort the other way round.
  if (ia && ib) return *ia < *ib;
  if (ia || ib) return ia.has_value();
  return a < b;
}

Value ParseText(const std::string& text, int maxDepth) {
  // The parser would stop quietly at a NUL and take what came before it.
  if (const size_t nul = text.find('\0'); nul != std::string::npos)
    throw BadValue("invalid JSON: a NUL character at byte " + std::to_string(nul + 1));
  // One set of names per object still open, the innermost last. A name may recur in sibling or
  // nested objects, because a set goes away when its object ends.
  std::vector<std::unordered_set<std::string>> names;
  const auto watch = [&](int depth, nlohmann::detail::parse_event_t event, Value& parsed) {
    using Event = nlohmann::detail::parse_event_t;
    switch (event) {
      case Event::object_start:
        // The outermost container is reported at depth 0, so with maxDepth 2 the text [[1]] passes
        // and [[[1]]] throws at its third bracket.
        if (depth >= maxDepth) throw TooDeep();
        names.emplace_back();
        break;
      case Event::array_start:
        if (depth >= maxDepth) throw TooDeep();
        break;
      case Event::object_end:
        if (!names.empty()) names.pop_back();
        break;
      case Event::key:
        if (!names.empty() && !names.back().insert(parsed.get_ref<const std::string&>()).second)
          throw RepeatedName(parsed.get_ref<const std::string&>());
        break;
      default:
        break;
    }
    return true;
  };
  try {
    return Value::parse(text, watch);
  } catch (const TooDeep&) {
    throw BadValue("invalid JSON: nested deeper than " + std::to_string(maxDepth) + " levels");
  } catch (const RepeatedName& repeated) {
    throw BadValue("invalid JSON: the member " + Quote(repeated.name) + " occurs twice in one object");
  } catch (const Value::exception& e) {
    throw BadValue("invalid JSON: " + ParserReason(e.what()));
  }
}

Value Normalize(const Value& input, size_t depth) {
  // Depth is tested at leaves alone: a deep branch that holds nothing but nulls vanishes instead
  // of failing.
  const auto leaf = [&]() -> Value {
    if (depth > static_cast<size_t>(kMaxDepth))
      throw BadValue("the value nests deeper than " + std::to_string(kMaxDepth) + " levels below the root");
    return input;
  };
  switch (input.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      return nullptr;
    case Value::value_t::number_float:
      if (!std::isfinite(input.get<double>())) throw BadValue("a number is out of range");
      return leaf();
    case Value::value_t::boolean:
    case Value::value_t::string:
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
      return leaf();
    case Value::value_t::binary:
      throw BadValue("binary values cannot be stored");
    case Value::value_t::array: {
      Value object = Value::object();
      for (size_t i = 0; i < input.size(); ++i) {
        Value element = Normalize(input[i], depth + 1);
        // A null leaves a gap rather than moving later elements up: [null, "a"] becomes {"1":
        // "a"}.
        if (!element.is_null()) object[std::to_string(i)] = std::move(element);
      }
      return object.empty() ? Value() : object;
    }
    case Value::value_t::object: {
      Value object = Value::object();
      for (const auto& [key, member] : input.get_ref<const Value::object_t&>()) {
        if (const std::string problem = KeyProblem(key); !problem.empty())
          throw BadValue("bad member name " + Quote(key) + ": " + problem);
        // Children are reduced first, so emptiness travels upwards: {"a": {"b": []}} ends as null.
        Value value = Normalize(member, depth + 1);
        if (!value.is_null()) object[key] = std::move(value);
      }
      return object.empty() ? Value() : object;
    }
  }
  return nullptr;
}

void RenderTo(const Value& value, std::string& out) {
  if (!value.is_object()) {
    out += value.dump(-1, ' ', false, Value::error_handler_t::replace);
    return;
  }
  const auto& object = value.get_ref<const Value::object_t&>();
  if (object.empty()) {
    out += "null";
    return;
  }
  int64_t largest = -1;
  bool indexes = true;
  for (const auto& [key, member] : object) {
    int64_t index;
    if (!IsIndex(key, &index)) {
      indexes = false;
      break;
    }
    largest = std::max(largest, index);
  }
  // As the hosted database does: mostly filled indexes read back as the array they came from.
  if (indexes && static_cast<int64_t>(object.size()) * 2 > largest + 1) {
    std::vector<const Value*> slots(static_cast<size_t>(largest + 1), nullptr);
    for (const auto& [key, member] : object) slots[static_cast<size_t>(*IntegerKey(key))] = &member;
    out += '[';
    for (size_t i = 0; i < slots.size(); ++i) {
      if (i) out += ',';
      if (slots[i]) RenderTo(*slots[i], out);
      else out += "null";
    }
    out += ']';
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [key, member] : MembersInKeyOrder(object)) {
    if (!first) out += ',';
    first = false;
    QuoteTo(key, out);
    out += ':';
    RenderTo(*member, out);
  }
  out += '}';
}

std::string Render(const Value& value) {
  std::string out;
  RenderTo(value, out);
  return out;
}

// An object with members stays in object form even when its keys are indexes, unlike in RenderTo,
// so the key names remain visible.
std::string RenderShallow(const Value& value) {
  if (!value.is_object() || value.empty()) return Render(value);
  std::string out = "{";
  bool first = true;
  for (const auto& [key, member] : MembersInKeyOrder(value.get_ref<const Value::object_t&>())) {
    if (!first) out += ',';
    first = false;
    QuoteTo(key, out);
    out += ':';
    if (member->is_object()) out += "true";
    else RenderTo(*member, out);
  }
  return out + "}";
}

std::string Quote(std::string_view text) {
  std::string out;
  QuoteTo(text, out);
  return out;
}

// An empty path yields the root. The result points into `root` and is good until that part of the
// tree is changed.
const Value* Find(const Value& root, std::span<const std::string> path) {
  const Value* at = &root;
  for (const std::string& key : path) {
    if (!at->is_object()) return nullptr;
    const auto it = at->find(key);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at->is_null() ? nullptr : at;
}

void Assign(Value& root, std::span<const std::string> path, Value value) {
  if (path.empty()) {
    root = std::move(value);
    return;
  }
  if (value.is_null()) {
    if (!root.is_object()) return;
    const auto it = root.find(path.front());
    if (it == root.end()) return;
    // Deletes below first, then prunes on the way back: removing a/b from {"a": {"b": 1}} nulls b
    // and erases it, which empties a, which is erased in turn and leaves the root null.
    Assign(*it, path.subspan(1), nullptr);
    if (it->is_null()) root.erase(it);
    if (root.empty()) root = nullptr;
    return;
  }
  if (!root.is_object()) root = Value::object();
  // operator[] adds a null member for a missing key; the recursion then fills it, and since
  // `value` is not null here, no null stays behind.
  Assign(root[path.front()], path.subspan(1), std::move(value));
}

}  // namespace dbserver
