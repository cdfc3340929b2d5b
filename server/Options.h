#pragma once
// The program's settings, from its command line.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "server/HttpServer.h"
#include "server/Quotas.h"
#include "server/Service.h"

namespace dbserver {

struct ServerOptions {
  std::string dataFile;
  // The ".indexOn" rules; empty: "database.rules.json" beside the data file (none there: no index).
  std::string rulesFile;
  HttpOptions http;
  Limits limits;
  QuotaLimits quotas;
  std::chrono::milliseconds keepAlive{30000};
};

struct ParsedOptions {
  std::optional<ServerOptions> options;  // absent: print `message` and exit with `exitCode`
  std::string message;
  int exitCode = 0;
};

ParsedOptions ParseOptions(const std::vector<std::string>& arguments);
std::string Usage();
// The rules file the options name, or the default beside the data file.
std::string RulesFileOf(const ServerOptions& options);

}  // namespace dbserver
