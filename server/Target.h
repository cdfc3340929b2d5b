#pragma once
// The request target "/<key>/<key>.json?<query>" read into a path and the query's options.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/Value.h"

namespace dbserver {

enum class Print { Normal, Pretty, Silent };

struct Target {
  Path path;  // empty for the root
  bool shallow = false;
  Print print = Print::Normal;
  std::optional<std::string> auth;
  // The query's own parameters (orderBy, limitToFirst, ...) as given, read by ReadQuery.
  std::map<std::string, std::string> query;
};

// Why a target was refused: 400 for a bad path or query, 404 for one that names no place.
struct TargetError {
  int status;
  std::string message;
};

// Percent escapes are decoded in each path key and query value; a decoded key must pass
// KeyProblem. "/a/.json" names the same place as "/a.json". Query parameters: auth, shallow
// (true or false), print (pretty or silent) and the query's parameters, each at most once; any
// other is refused.
std::optional<TargetError> ParseTarget(std::string_view raw, Target& target);

}  // namespace dbserver
