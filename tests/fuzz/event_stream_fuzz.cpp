// A listener's event stream from a server that may send anything. For any bytes:
//   - read whole and read in pieces cut anywhere, the stream gives the same events and values;
//   - every value has its children in the database's key order, each a JSON text the game's
//     reader takes, none of them null or empty;
//   - the events and values are those of a plain reading: the whole text split into lines and
//     events as the event-stream standard says, each event's data parsed by the game's JSON
//     reader and applied to one JSON tree of the place.
// The plain reading is written here on its own, so that a fault in the client is not mirrored.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Log.h"
#include "platform/net/ListenMirror.h"
#include "platform/net/StreamReader.h"
#include "platform/services/DataSnapshot.h"
#include "platform/services/Json.h"

namespace {

using engine::DataSnapshot;
using engine::Json;
using engine::net::StreamEvent;
using Children = std::vector<DataSnapshot::Child>;

constexpr size_t kMaxInput = 64 * 1024;
const engine::net::EventStreamParser::Limits kLimits{.maxLineBytes = 256, .maxEventBytes = 16 * 1024};

[[noreturn]] void Fail(const std::string& what, std::string_view input) {
  std::fprintf(stderr, "event_stream_fuzz: %s\n  input (%zu bytes): %.600s\n", what.c_str(), input.size(),
               std::string(input).c_str());
  std::abort();
}

// What one event did: its kind, and for a write that applied, the place's children after it.
struct Outcome {
  enum class Kind { Value, Refused, KeepAlive, Cancel, AuthRevoked, Unreadable };
  Kind kind;
  Children children;
  bool operator==(const Outcome&) const = default;
};

std::string Describe(const std::vector<Outcome>& outcomes) {
  static const char* kNames[] = {"value", "refused", "keep-alive", "cancel", "auth_revoked", "unreadable"};
  std::string text;
  for (const auto& o : outcomes) {
    text += std::string("\n    ") + kNames[static_cast<int>(o.kind)];
    for (const auto& c : o.children) text += " " + c.key + "=" + c.rawJson.substr(0, 80);
  }
  return text;
}

// ---- The client, as the listener drives it: stop at the first event that ends the stream.

std::vector<Outcome> Client(std::string_view stream, const std::vector<size_t>& cuts, std::string_view input) {
  std::vector<Outcome> outcomes;
  engine::net::ListenMirror mirror;
  engine::net::StreamReader reader(
      [&](StreamEvent&& e) {
        switch (e.type) {
          case StreamEvent::Type::Write: {
            std::string error;
            if (!mirror.Apply(std::move(e.write), &error)) {
              outcomes.push_back({Outcome::Kind::Refused, {}});
              return false;
            }
            const auto& children = mirror.Value()->Children();
            for (size_t i = 0; i < children.size(); ++i) {
              if (i > 0 && !DataSnapshot::KeyBefore(children[i - 1].key, children[i].key))
                Fail("children out of order: " + children[i - 1].key + ", " + children[i].key, input);
              const auto value = engine::ParseJson(children[i].rawJson, &error);
              if (!value) Fail("a child the game cannot read: " + children[i].rawJson + " (" + error + ")", input);
              if (value->is_null() || (value->is_structured() && value->empty()))
                Fail("a child that is nothing: " + children[i].key, input);
            }
            outcomes.push_back({Outcome::Kind::Value, children});
            return true;
          }
          case StreamEvent::Type::KeepAlive:
            outcomes.push_back({Outcome::Kind::KeepAlive, {}});
            return true;
          case StreamEvent::Type::Cancel:
            outcomes.push_back({Outcome::Kind::Cancel, {}});
            return false;
          case StreamEvent::Type::AuthRevoked:
            outcomes.push_back({Outcome::Kind::AuthRevoked, {}});
            return false;
          case StreamEvent::Type::Unreadable:
            outcomes.push_back({Outcome::Kind::Unreadable, {}});
            return false;
        }
        return false;
      },
      kLimits);
  size_t from = 0;
  for (const size_t cut : cuts) {
    reader.Feed(stream.substr(from, cut - from));
    from = cut;
  }
  reader.Feed(stream.substr(from));
  return outcomes;
}

// ---- The plain reading.

bool Nothing(const Json& v) { return v.is_null() || (v.is_structured() && v.empty()); }

int Depth(const Json& v) {
  int deepest = 0;
  if (v.is_structured())
    for (const auto& child : v) deepest = std::max(deepest, Depth(child));
  return v.is_structured() ? deepest + 1 : 0;
}

std::vector<std::string> Names(std::string_view path) {
  std::vector<std::string> names;
  std::string name;
  for (const char c : std::string(path) + "/") {
    if (c != '/') {
      name += c;
    } else if (!name.empty()) {
      names.push_back(name);
      name.clear();
    }
  }
  return names;
}

std::optional<size_t> Index(const std::string& name, const Json& array) {
  if (name.empty() || name.size() > 9 || (name[0] == '0' && name.size() > 1)) return std::nullopt;
  for (const char c : name)
    if (c < '0' || c > '9') return std::nullopt;
  const size_t i = std::stoul(name);
  return i < array.size() ? std::optional(i) : std::nullopt;
}

Json Objectified(const Json& v) {
  if (v.is_object()) return v;
  Json object = Json::object();
  if (v.is_array())
    for (size_t i = 0; i < v.size(); ++i)
      if (!Nothing(v[i])) object[std::to_string(i)] = v[i];
  return object;
}

// `tree` with `value` set at `names`. An array keeps its shape where one of its elements is
// written, and becomes an object named by its indices where anything else is.
Json Set(Json tree, std::span<const std::string> names, const Json& value) {
  if (names.empty()) return value;
  if (tree.is_array()) {
    if (const auto i = Index(names.front(), tree)) {
      tree[*i] = Set(tree[*i], names.subspan(1), value);
      return tree;
    }
  }
  if (!tree.is_object()) tree = Objectified(tree);
  const auto it = tree.find(names.front());
  Json inner = Set(it == tree.end() ? Json() : it.value(), names.subspan(1), value);
  tree[names.front()] = std::move(inner);
  return tree;
}

// `tree` without what is at `names`, and without the containers that leaves empty; nullopt when
// nothing is there.
std::optional<Json> Removed(const Json& tree, std::span<const std::string> names) {
  const Json* child = nullptr;
  std::optional<size_t> index;
  if (tree.is_array()) {
    index = Index(names.front(), tree);
    if (index && !Nothing(tree[*index])) child = &tree[*index];
  } else if (tree.is_object()) {
    if (const auto it = tree.find(names.front()); it != tree.end()) child = &it.value();
  }
  if (!child) return std::nullopt;
  if (names.size() > 1) {
    const auto inner = Removed(*child, names.subspan(1));
    if (!inner) return std::nullopt;
    if (!Nothing(*inner)) {
      Json copy = tree;
      if (index)
        copy[*index] = *inner;
      else
        copy[names.front()] = *inner;
      return copy;
    }
  }
  Json copy = Objectified(tree);
  copy.erase(names.front());
  return copy;
}

Json Written(const Json& tree, std::span<const std::string> names, const Json& value) {
  if (!Nothing(value)) return Set(tree, names, value);
  if (names.empty()) return Json();
  return Removed(tree, names).value_or(tree);
}

Children ChildrenOf(const Json& place) {
  Children children;
  if (place.is_object()) {
    for (const auto& [key, value] : place.items())
      if (!Nothing(value)) children.push_back({key, value.dump()});
  } else if (place.is_array()) {
    for (size_t i = 0; i < place.size(); ++i)
      if (!Nothing(place[i])) children.push_back({std::to_string(i), place[i].dump()});
  }
  return DataSnapshot(std::move(children)).Children();
}

struct PlainEvent {
  std::string name;
  std::string data;
};

// The events of the whole text, and whether the reading stopped at a broken bound.
std::vector<PlainEvent> PlainEvents(std::string_view text, bool* broken) {
  *broken = false;
  std::vector<PlainEvent> events;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string name, data;
  size_t dataLines = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = !ended ? end : text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;

    if (line.empty()) {
      if (dataLines > 0) events.push_back({name.empty() ? "message" : name, data});
      name.clear();
      data.clear();
      dataLines = 0;
      continue;
    }
    const size_t colon = line.find(':');
    const std::string_view field = line.substr(0, colon);
    if (field == "data" && (colon != std::string_view::npos || ended)) {
      std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
      if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
      if (dataLines++ > 0) data += '\n';
      data += value;
      if (data.size() > kLimits.maxEventBytes) {
        *broken = true;
        return events;
      }
      continue;
    }
    if (line.size() > kLimits.maxLineBytes) {
      *broken = true;
      return events;
    }
    if (!ended) break;
    if (field == "event") {
      std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
      if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
      name = value;
    }
  }
  return events;
}

// False when the plain reading cannot say what the client should do (a patch naming a member
// twice: the client applies both in order, a parser keeps one).
bool Plain(std::string_view stream, std::vector<Outcome>* outcomes) {
  bool broken = false;
  const auto events = PlainEvents(stream, &broken);
  Json place;
  for (const auto& event : events) {
    if (event.name == "keep-alive") {
      outcomes->push_back({Outcome::Kind::KeepAlive, {}});
      continue;
    }
    if (event.name == "cancel" || event.name == "auth_revoked") {
      outcomes->push_back({event.name == "cancel" ? Outcome::Kind::Cancel : Outcome::Kind::AuthRevoked, {}});
      return true;
    }
    if (event.name != "put" && event.name != "patch") continue;
    std::optional<std::string> repeated;
    const auto parsed = event.data.starts_with("\xEF\xBB\xBF")
                            ? std::nullopt
                            : engine::ParseJson(event.data, nullptr, engine::kMaxJsonDepth, &repeated);
    const Json* path = parsed && parsed->is_object() && parsed->contains("path") ? &(*parsed)["path"] : nullptr;
    if (!path || !path->is_string() || !parsed->contains("data")) {
      outcomes->push_back({Outcome::Kind::Unreadable, {}});
      return true;
    }
    const Json& data = (*parsed)["data"];
    const std::vector<std::string> at = Names(path->get<std::string>());
    std::vector<std::pair<std::vector<std::string>, const Json*>> writes;
    bool refused = false;
    if (event.name == "put") {
      writes.push_back({at, &data});
    } else if (!data.is_object()) {
      refused = true;
    } else {
      if (repeated) return false;
      for (const auto& [key, value] : data.items()) {
        std::vector<std::string> names = at;
        for (auto& n : Names(key)) names.push_back(n);
        refused = refused || names.empty();
        writes.push_back({names, &value});
      }
    }
    Json next = place;
    for (const auto& [names, value] : writes) {
      if (refused) break;
      if (!names.empty() && names.size() - 1 + static_cast<size_t>(Depth(*value)) > engine::kMaxJsonDepth) {
        refused = true;
        break;
      }
      next = Written(next, names, *value);
    }
    if (refused) {
      outcomes->push_back({Outcome::Kind::Refused, {}});
      return true;
    }
    place = next;
    outcomes->push_back({Outcome::Kind::Value, ChildrenOf(place)});
  }
  if (broken) outcomes->push_back({Outcome::Kind::Unreadable, {}});
  return true;
}

// Texts compared as JSON: the client keeps the bytes sent, the plain reading its own writing.
bool SameValues(const std::vector<Outcome>& a, const std::vector<Outcome>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].children.size() != b[i].children.size()) return false;
    for (size_t j = 0; j < a[i].children.size(); ++j) {
      const auto& x = a[i].children[j];
      const auto& y = b[i].children[j];
      if (x.key != y.key || engine::ParseJson(x.rawJson, nullptr) != engine::ParseJson(y.rawJson, nullptr)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return -1;
  static const bool quiet = [] {
    engine::Log::SetEcho(false);
    return true;
  }();
  (void)quiet;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The last four bytes say where the pieces are cut; the rest is the stream.
  uint32_t seed = 0x9e3779b9u;
  std::string_view stream = input;
  if (size >= 4) {
    for (size_t i = size - 4; i < size; ++i) seed = seed * 131 + data[i];
    stream = input.substr(0, size - 4);
  }
  std::vector<size_t> cuts;
  for (size_t at = 0;;) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    at += 1 + seed % ((seed >> 8) & 1 ? 7 : 300);
    if (at >= stream.size()) break;
    cuts.push_back(at);
  }

  const auto whole = Client(stream, {}, input);
  const auto pieces = Client(stream, cuts, input);
  if (pieces != whole) Fail("the pieces gave" + Describe(pieces) + "\n  the whole text gave" + Describe(whole), input);

  std::vector<Outcome> plain;
  if (Plain(stream, &plain) && !SameValues(whole, plain))
    Fail("the client gave" + Describe(whole) + "\n  the plain reading gave" + Describe(plain), input);
  engine::Log::Clear();
  return 0;
}
