#pragma once
// Values supplied with the application (service addresses, identifiers): one JSON object in a
// content file, each value overridable by the environment variable BALLGAME_ followed by its
// key in upper snake case ("databaseUrl" is BALLGAME_DATABASE_URL).
//
// The file is never required. A missing or broken file, or a value of the wrong type, is one
// logged error naming the file (and the key), and the caller's default applies.
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/Json.h"

namespace engine {

class AppSettings {
 public:
  // Reads the resource now: a .json file under the content folder ("Settings/app").
  explicit AppSettings(std::string_view resourcePath);

  std::string String(const std::string& key, const std::string& fallback) const;
  // In the environment, the items are separated by commas.
  std::vector<std::string> Strings(const std::string& key, const std::vector<std::string>& fallback) const;

  // The file that was (or would have been) read.
  const std::string& File() const { return file_; }
  static std::string EnvironmentName(std::string_view key);

 private:
  const Json* Value(const std::string& key) const;
  void WrongType(const std::string& key, const char* expected) const;

  std::string file_;
  Json values_ = Json::object();
};

}  // namespace engine
