#pragma once
// JSON values keep their keys in insertion order: the save text's key order is fixed.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace engine {

using Json = nlohmann::ordered_json;

// How deep ParseJson lets arrays and objects nest. Everything we write stays far below it (a
// saved record nests four levels); text from outside that nests deeper is refused before a tree
// is built, so that nothing that walks a tree recursively (copying, comparing, writing) can run
// out of stack on it. Other readers of outside JSON should use the same bound.
inline constexpr int kMaxJsonDepth = 64;

// Never throws: bad text gives nullopt and, when `error` is given, the parser's message. Text
// nested deeper than `maxDepth` levels is bad text ("... nested deeper than 64 levels").
// When `repeatedKey` is given it receives the first member name that occurs twice in one object
// (the value kept is the later one; the name may be ""), or nullopt; noticing costs a little, so
// only ask for it where a lost value matters.
std::optional<Json> ParseJson(const std::string& text, std::string* error, int maxDepth = kMaxJsonDepth,
                              std::optional<std::string>* repeatedKey = nullptr) noexcept;

}  // namespace engine
