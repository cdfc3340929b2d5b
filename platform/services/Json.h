#pragma once
// JSON values keep their keys in insertion order: the save text's key order is fixed.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace engine {

using Json = nlohmann::ordered_json;

// Never throws: bad text gives nullopt and, when `error` is given, the parser's message.
std::optional<Json> ParseJson(const std::string& text, std::string* error) noexcept;

}  // namespace engine
