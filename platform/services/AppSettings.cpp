#include "platform/services/AppSettings.h"

#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/core/Log.h"
#include "platform/scene/Resources.h"

namespace engine {
namespace {

// An empty variable counts as unset: `export BALLGAME_X=` should not blank out an address.
std::optional<std::string> FromEnvironment(const std::string& key) {
  const char* value = std::getenv(AppSettings::EnvironmentName(key).c_str());
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

}  // namespace

AppSettings::AppSettings(std::string_view resourcePath) {
  const std::string relative = std::string(resourcePath) + ".json";
  const auto located = Resources::Locate(resourcePath, {".json"});
  file_ = located ? located->string() : (Resources::Root() / relative).string();
  if (!located) {
    Log::Error("Application settings: \"" + file_ + "\" is missing; the built-in values apply");
    return;
  }
  const auto text = Resources::ReadFile(*located);
  std::string error = "it cannot be read";
  auto parsed = text ? ParseJson(*text, &error) : std::nullopt;
  if (parsed && !parsed->is_object()) error = "it is not a JSON object";
  if (!parsed || !parsed->is_object()) {
    Log::Error("Application settings: \"" + file_ + "\" is malformed (" + error + "); the built-in values apply");
    return;
  }
  values_ = std::move(*parsed);
}

std::string AppSettings::EnvironmentName(std::string_view key) {
  std::string name = "BALLGAME_";
  for (size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (std::isupper(c) && i > 0 && !std::isupper(static_cast<unsigned char>(key[i - 1]))) name += '_';
    name += static_cast<char>(std::toupper(c));
  }
  return name;
}

const Json* AppSettings::Value(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &*it;
}

void AppSettings::WrongType(const std::string& key, const char* expected) const {
  Log::Error("Application settings: \"" + key + "\" in \"" + file_ + "\" must be " + expected +
             "; the built-in value applies");
}

std::string AppSettings::String(const std::string& key, const std::string& fallback) const {
  if (auto value = FromEnvironment(key)) return *value;
  const Json* value = Value(key);
  if (!value) return fallback;
  if (!value->is_string()) {
    WrongType(key, "a text");
    return fallback;
  }
  return value->get<std::string>();
}

std::vector<std::string> AppSettings::Strings(const std::string& key, const std::vector<std::string>& fallback) const {
  if (auto value = FromEnvironment(key)) {
    std::vector<std::string> items;
    for (size_t start = 0; start <= value->size();) {
      size_t comma = value->find(',', start);
      if (comma == std::string::npos) comma = value->size();
      if (auto item = Trimmed(std::string_view(*value).substr(start, comma - start)); !item.empty())
        items.push_back(std::move(item));
      start = comma + 1;
    }
    return items;
  }
  const Json* value = Value(key);
  if (!value) return fallback;
  std::vector<std::string> items;
  if (value->is_array())
    for (const auto& item : *value) {
      if (!item.is_string()) break;
      items.push_back(item.get<std::string>());
    }
  if (!value->is_array() || items.size() != value->size()) {
    WrongType(key, "a list of texts");
    return fallback;
  }
  return items;
}

}  // namespace engine
