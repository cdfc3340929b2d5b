#include "server/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace dbserver {
namespace {

// A whole number in [low, high], or nothing.
std::optional<unsigned long long> Number(const std::string& text, unsigned long long low, unsigned long long high) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
    return std::nullopt;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (value < low || value > high) return std::nullopt;
  return value;
}

std::optional<double> Seconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (errno || *end || !std::isfinite(value) || value < 0.01 || value > 86400) return std::nullopt;
  return value;
}

}  // namespace

std::string Usage() {
  return R"(Usage: ballgame-server --data FILE [options]

Serves the realtime database's REST protocol (GET, PUT, PATCH and DELETE of <path>.json, and
event streams) from an SQLite file. Once it takes connections it prints "listening on ADDR:PORT"
as the first line of its standard output. SIGINT or SIGTERM stops it after answering every
write it has taken.

  --data FILE              the SQLite file (made when missing); FILE.lock keeps a second server off it
  --rules FILE             the query indexes, a rules file of ".indexOn" declarations (default:
                           database.rules.json beside the data file; without one, queries by a
                           child's value are refused)
  --port N                 the port (default 8765; 0 takes any free port)
  --host ADDR              the numeric address to listen on (default 127.0.0.1; 0.0.0.0 or :: for all)
  --max-body BYTES         the largest request body (default 262144); larger ones get 413
  --max-connections N      open connections at once (default 1000); more get 503
  --connections-per-address N
                           open connections from one client address, IPv6 by its /64 (default 64;
                           0: no limit); more get 429. Not applied with --trust-proxy
  --header-timeout SECONDS how long a request's line and headers may take (default 10); then 408
  --body-timeout SECONDS   how long a request's body may take after its headers (default 30); then 408
  --streams-per-client N   open event streams per client address (default 16); more get 429
  --stream-buffer BYTES    how far a stream's reader may fall behind before it is dropped (default 4194304)
  --keep-alive SECONDS     the interval of keep-alive events on streams (default 30; fractions allowed)
  --idle-timeout SECONDS   closes a connection idle that long (default 60)
  --claims-per-minute N    new records (children of the root) one address may make a minute
                           (default 30; 0: no limit); more get 429
  --records-per-address N  records one address may have made since the server started (default
                           1000; 0: no limit); more get 429
  --max-database BYTES     the stored records together (default 2147483648; 0: no limit); a write
                           that would grow past it gets 507
  --threads N              HTTP threads (default: one per core)
  --trust-proxy            count streams by the last address of X-Forwarded-For (behind a reverse proxy)
  --log-requests           log every request (method, path without its query, status, time)
  --help                   this text
)";
}

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
  ServerOptions options;
  options.http.port = 8765;
  const auto fail = [](const std::string& message) {
    ParsedOptions parsed;
    parsed.message = "ballgame-server: " + message + "\n(--help lists the options)";
    parsed.exitCode = 2;
    return parsed;
  };
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& flag = arguments[i];
    if (flag == "--help" || flag == "-h") {
      ParsedOptions parsed;
      parsed.message = Usage();
      return parsed;
    }
    if (flag == "--trust-proxy") {
      options.http.trustProxy = true;
      continue;
    }
    if (flag == "--log-requests") {
      options.http.logRequests = true;
      continue;
    }
    if (i + 1 >= arguments.size()) return fail(flag.rfind("--", 0) == 0 ? flag + " needs a value" : "unknown argument '" + flag + "'");
    const std::string& value = arguments[++i];
    const auto number = [&](unsigned long long low, unsigned long long high) { return Number(value, low, high); };
    if (flag == "--data") {
      if (value.empty()) return fail("--data needs a file");
      options.dataFile = value;
    } else if (flag == "--rules") {
      if (value.empty()) return fail("--rules needs a file");
      options.rulesFile = value;
    } else if (flag == "--port") {
      const auto n = number(0, 65535);
      if (!n) return fail("--port takes 0 to 65535");
      options.http.port = static_cast<uint16_t>(*n);
    } else if (flag == "--host") {
      options.http.host = value;
    } else if (flag == "--max-body") {
      const auto n = number(2, 64ull << 20);
      if (!n) return fail("--max-body takes 2 to 67108864 bytes");
      options.limits.bodyBytes = *n;
    } else if (flag == "--max-connections") {
      const auto n = number(1, 1000000);
      if (!n) return fail("--max-connections takes 1 to 1000000");
      options.http.connections.total = *n;
    } else if (flag == "--connections-per-address") {
      const auto n = number(0, 1000000);
      if (!n) return fail("--connections-per-address takes 0 to 1000000");
      options.http.connections.perAddress = *n;
    } else if (flag == "--header-timeout" || flag == "--body-timeout") {
      const auto s = Seconds(value);
      if (!s) return fail(flag + " takes 0.01 to 86400 seconds");
      (flag == "--header-timeout" ? options.http.connections.headers : options.http.connections.body) =
          std::chrono::milliseconds(static_cast<long long>(std::llround(*s * 1000)));
    } else if (flag == "--streams-per-client") {
      const auto n = number(0, 1000000);
      if (!n) return fail("--streams-per-client takes 0 to 1000000");
      options.limits.streamsPerClient = *n;
    } else if (flag == "--stream-buffer") {
      const auto n = number(1024, 1ull << 32);
      if (!n) return fail("--stream-buffer takes 1024 to 4294967296 bytes");
      options.limits.streamBuffer = *n;
    } else if (flag == "--keep-alive") {
      const auto s = Seconds(value);
      if (!s) return fail("--keep-alive takes 0.01 to 86400 seconds");
      options.keepAlive = std::chrono::milliseconds(static_cast<long long>(std::llround(*s * 1000)));
    } else if (flag == "--idle-timeout") {
      const auto n = number(1, 86400);
      if (!n) return fail("--idle-timeout takes 1 to 86400 seconds");
      options.http.connections.idle = std::chrono::seconds(*n);
    } else if (flag == "--claims-per-minute" || flag == "--records-per-address") {
      const auto n = number(0, 1000000000);
      if (!n) return fail(flag + " takes 0 to 1000000000");
      (flag == "--claims-per-minute" ? options.quotas.claimsPerMinute : options.quotas.recordsPerAddress) = *n;
    } else if (flag == "--max-database") {
      const auto n = number(0, 1ull << 50);
      if (!n) return fail("--max-database takes 0 to 2^50 bytes");
      options.quotas.databaseBytes = *n;
    } else if (flag == "--threads") {
      const auto n = number(1, 1024);
      if (!n) return fail("--threads takes 1 to 1024");
      options.http.threads = static_cast<unsigned>(*n);
    } else {
      return fail("unknown option '" + flag + "'");
    }
  }
  if (options.dataFile.empty()) return fail("--data FILE is needed");
  ParsedOptions parsed;
  parsed.options = std::move(options);
  return parsed;
}

std::string RulesFileOf(const ServerOptions& options) {
  if (!options.rulesFile.empty()) return options.rulesFile;
  return (std::filesystem::path(options.dataFile).parent_path() / "database.rules.json").string();
}

}  // namespace dbserver
