// Requests to the database server, as its HTTP side hands them over. An input is a few requests
// separated by lines of "%%":
//
//   PUT /17/a.json?auth=$S      (method and target; $S is the last secret answered, $E the last ETag)
//   if-match: $E                (header lines, up to an empty line)
//
//   {"body": 1}                 (the rest, up to the separator)
//
// On a fresh database, for each request:
//   - nothing crashes, and the status is one the protocol has;
//   - every body that is not a stream is JSON, and an error's is {"error": text};
//   - a refused request (4xx, 412 included) leaves every child and owner as it was;
//   - a write answered 200 reads back at its place as it answered (PUT), and a read is stable;
//   - a 412 carries the value and ETag a read finds there;
//   - a write to a child that has an owner succeeds only with the secret whose SHA-256 is stored
//     (computed here with OpenSSL, not with the server's code).
// After the last one:
//   - a copy built from the root stream's events alone, and one from a deeper stream's, equal
//     what the database holds (applied with this file's own simple rules, not the server's);
//   - the stored text of each child reads back to itself;
//   - the file opened again holds every child and owner as they were.
#include <openssl/sha.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "server/Database.h"
#include "server/Listeners.h"
#include "server/ServerLog.h"
#include "server/Service.h"
#include "server/Store.h"
#include "server/Target.h"
#include "server/Value.h"
#include "tests/fuzz/FuzzFolder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr size_t kMaxInput = 64 * 1024;
constexpr size_t kMaxRequests = 12;
constexpr const char* kFolderPrefix = "server-request-fuzz-";

std::string input;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "server_request_fuzz: %s\n  input (%zu bytes): %.600s\n", what.c_str(), input.size(),
               input.c_str());
  std::abort();
}

// The process's scratch folder, removed at exit.
const fs::path& Folder() {
  static const fs::path folder = [] {
    dbserver::SetLogSink([](const std::string&) {});
    fs::path made = fuzz::MakeProcessFolder(kFolderPrefix);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Folder(), ignored);
    });
    return made;
  }();
  return folder;
}

struct Server {
  explicit Server(const std::string& file)
      : store(file), listeners(std::chrono::hours(1)), database(store, listeners), service(database, Limits()) {}
  static dbserver::Limits Limits() {
    dbserver::Limits limits;
    limits.bodyBytes = 4096;
    limits.streamsPerClient = 4;
    limits.streamBuffer = 1 << 20;
    return limits;
  }
  dbserver::Store store;
  dbserver::Listeners listeners;
  dbserver::Database database;
  dbserver::Service service;
};

std::vector<dbserver::Request> ParseInput(const std::string& text) {
  std::vector<dbserver::Request> requests;
  size_t at = 0;
  while (at <= text.size() && requests.size() < kMaxRequests) {
    size_t end = text.find("\n%%\n", at);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(at, end - at);
    at = end + 4;
    dbserver::Request request;
    request.client = "fuzz";
    size_t line = part.find('\n');
    const std::string first = part.substr(0, line);
    const size_t space = first.find(' ');
    request.method = first.substr(0, space);
    request.target = space == std::string::npos ? "" : first.substr(space + 1);
    size_t next = line == std::string::npos ? part.size() : line + 1;
    while (next < part.size()) {
      line = part.find('\n', next);
      const std::string header = part.substr(next, line == std::string::npos ? std::string::npos : line - next);
      next = line == std::string::npos ? part.size() : line + 1;
      if (header.empty()) break;
      const size_t colon = header.find(':');
      request.headers.push_back({header.substr(0, colon),
                                 colon == std::string::npos ? "" : header.substr(colon + 1)});
    }
    request.body = next < part.size() ? part.substr(next) : "";
    requests.push_back(std::move(request));
  }
  return requests;
}

void Substitute(std::string& text, const std::string& token, const std::string& value) {
  for (size_t at = 0; (at = text.find(token, at)) != std::string::npos; at += value.size()) text.replace(at, token.size(), value);
}

bool SameRows(const std::vector<dbserver::StoredChild>& a, const std::vector<dbserver::StoredChild>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].text != b[i].text || a[i].ownerHash != b[i].ownerHash) return false;
  return true;
}

std::string Header(const dbserver::Response& response, const std::string& name) {
  for (const auto& header : response.headers)
    if (header.name == name) return header.value;
  return "";
}

// ---- This file's own reading of values and events.

// Arrays as objects keyed by index, no nulls, no empty objects.
Json Canon(const Json& value) {
  if (value.is_array() || value.is_object()) {
    Json out = Json::object();
    if (value.is_array()) {
      for (size_t i = 0; i < value.size(); ++i)
        if (Json member = Canon(value[i]); !member.is_null()) out[std::to_string(i)] = std::move(member);
    } else {
      for (const auto& [key, member] : value.items())
        if (Json canon = Canon(member); !canon.is_null()) out[key] = std::move(canon);
    }
    return out.empty() ? Json() : out;
  }
  return value;
}

void SetAt(Json& root, const std::vector<std::string>& path, size_t from, const Json& value) {
  if (from == path.size()) {
    root = Canon(value);
    return;
  }
  if (!root.is_object()) {
    if (value.is_null()) return;
    root = Json::object();
  }
  SetAt(root[path[from]], path, from + 1, value);
  if (root[path[from]].is_null()) root.erase(path[from]);
  if (root.empty()) root = nullptr;
}

std::vector<std::string> Keys(const std::string& path) {
  std::vector<std::string> keys;
  for (size_t at = 1; at < path.size();) {
    const size_t slash = std::min(path.find('/', at), path.size());
    keys.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return keys;
}

// Reads everything the stream holds now and applies it, event by event.
Json Mirror(dbserver::EventStream& stream, const std::string& where) {
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  if (stream.Dropped()) Fail("the " + where + " stream was dropped");
  Json mirror;
  bool first = true;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\n\n", at);
    if (end == std::string::npos) Fail("the " + where + " stream ends in the middle of an event");
    const std::string block = text.substr(at, end - at);
    at = end + 2;
    const size_t newline = block.find('\n');
    if (block.rfind("event: ", 0) != 0 || newline == std::string::npos || block.compare(newline + 1, 6, "data: ") != 0 ||
        block.find('\n', newline + 1) != std::string::npos)
      Fail("a malformed event on the " + where + " stream: " + block);
    const std::string name = block.substr(7, newline - 7);
    const Json data = Json::parse(block.substr(newline + 7), nullptr, false);
    if (data.is_discarded()) Fail("an event's data is not JSON: " + block);
    if (first && (name != "put" || data.value("path", "") != "/")) Fail("the first event is not a put of /: " + block);
    first = false;
    if (name == "keep-alive") continue;
    if (!data.is_object() || !data.contains("path") || !data["path"].is_string() || !data.contains("data"))
      Fail("an event without path and data: " + block);
    const auto path = Keys(data["path"]);
    if (name == "put") {
      SetAt(mirror, path, 0, data["data"]);
    } else if (name == "patch") {
      if (!data["data"].is_object()) Fail("a patch of something other than an object: " + block);
      for (const auto& [key, member] : data["data"].items()) {
        auto at = path;
        at.push_back(key);
        SetAt(mirror, at, 0, member);
      }
    } else {
      Fail("an unknown event: " + block);
    }
  }
  if (first) Fail("the " + where + " stream has no first event");
  return mirror;
}

// The answer, with a body written in pieces read whole, as a client takes it.
dbserver::Response Answer(dbserver::Service& service, dbserver::Request request) {
  dbserver::Response response = service.HandleAndWait(std::move(request));
  if (response.pieces) {
    response.body = response.pieces->Text();
    response.pieces.reset();
  }
  return response;
}

dbserver::Response Get(dbserver::Service& service, const std::string& target) {
  dbserver::Request request;
  request.method = "GET";
  request.target = target;
  request.client = "fuzz";
  return Answer(service, request);
}

void CheckAnswer(const dbserver::Request& request, const dbserver::Response& response) {
  static const int kStatuses[] = {200, 204, 400, 401, 404, 412, 413, 429};
  if (std::find(std::begin(kStatuses), std::end(kStatuses), response.status) == std::end(kStatuses))
    Fail("status " + std::to_string(response.status) + " for " + request.method + " " + request.target + ": " +
         response.body);
  if (response.stream || response.status == 204) {
    if (!response.body.empty()) Fail("a stream or 204 with a body");
    return;
  }
  const Json body = Json::parse(response.body, nullptr, false);
  if (body.is_discarded()) Fail("a body that is not JSON: " + response.body);
  if (response.status >= 400 && response.status != 412 &&
      (!body.is_object() || body.size() != 1 || !body.contains("error") || !body["error"].is_string()))
    Fail("an error that is not {\"error\": text}: " + response.body);
}

std::string Sha256(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// A write that got through to an owned child must have brought its owner's secret.
void CheckOwner(const dbserver::Request& request, const std::vector<dbserver::StoredChild>& before) {
  dbserver::Target target;
  if (dbserver::ParseTarget(request.target, target) || target.path.empty()) Fail("a write to no child got through");
  for (const auto& child : before) {
    if (child.key != target.path.front() || child.ownerHash.empty()) continue;
    if (!target.auth || Sha256(*target.auth) != child.ownerHash)
      Fail("a write to an owned child got through without its secret: " + request.method + " " + request.target);
  }
}

// The target's path, for reading back what a write did there.
std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return -1;
  input.assign(reinterpret_cast<const char*>(data), size);
  const std::string file = (Folder() / "data.sqlite").string();
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file + suffix, ec);

  std::vector<dbserver::StoredChild> last;
  {
    auto server = std::make_unique<Server>(file);
    dbserver::Service& service = server->service;
    dbserver::Request listen;
    listen.method = "GET";
    listen.headers.push_back({"Accept", "text/event-stream"});
    listen.client = "watcher";
    listen.target = "/.json";
    const dbserver::Response root = Answer(service, listen);
    listen.target = "/1/a.json";
    const dbserver::Response deep = Answer(service, listen);
    if (!root.stream || !deep.stream) Fail("cannot listen");

    std::string secret = "none", etag = "none";
    for (dbserver::Request request : ParseInput(input)) {
      Substitute(request.target, "$S", secret);
      Substitute(request.target, "$E", etag);
      for (auto& header : request.headers) Substitute(header.value, "$E", etag);
      const auto before = server->database.Contents();
      const bool isPut = request.method == "PUT";
      const dbserver::Request sent = request;
      const dbserver::Response response = Answer(service, std::move(request));
      CheckAnswer(sent, response);
      if (response.status >= 400 && !SameRows(before, server->database.Contents()))
        Fail("a refused request (" + std::to_string(response.status) + ") changed the database: " + sent.method +
             " " + sent.target);
      const bool isWrite = sent.method == "PUT" || sent.method == "PATCH" || sent.method == "DELETE";
      if (isWrite && (response.status == 200 || response.status == 204)) CheckOwner(sent, before);
      if (response.status == 412) {
        dbserver::Request read;
        read.method = "GET";
        read.target = PathOf(sent.target);
        read.headers.push_back({"X-Firebase-ETag", "true"});
        const dbserver::Response now = Answer(service, read);
        // Compared as values: the 412 may have been asked for pretty.
        if (Json::parse(now.body, nullptr, false) != Json::parse(response.body, nullptr, false) ||
            Header(now, "ETag") != Header(response, "ETag"))
          Fail("a 412 answered " + response.body + " (" + Header(response, "ETag") + ") but the place holds " + now.body +
               " (" + Header(now, "ETag") + ")");
      }
      if (const std::string s = Header(response, "X-Owner-Secret"); !s.empty()) secret = s;
      if (const std::string e = Header(response, "ETag"); !e.empty()) etag = e;
      if (response.status == 200 && !response.stream) {
        const std::string path = PathOf(sent.target);
        const dbserver::Response read = Get(service, path);
        if (read.status != 200) Fail("an answered request's place cannot be read: " + path);
        if (isPut && sent.target.find("print=pretty") == std::string::npos && read.body != response.body)
          Fail("a PUT answered " + response.body + " but its place holds " + read.body);
        if (Get(service, path).body != read.body) Fail("two reads differ");
      }
    }

    const auto canon = [](const std::string& text) { return Canon(Json::parse(text)); };
    if (const Json mirror = Mirror(root.stream->Stream(), "root"); mirror != canon(server->database.Read({})))
      Fail("the root stream's events do not add up to the root: " + server->database.Read({}) + " / " + mirror.dump());
    if (Mirror(deep.stream->Stream(), "/1/a") != canon(server->database.Read({"1", "a"})))
      Fail("the /1/a stream's events do not add up to /1/a: " + server->database.Read({"1", "a"}));

    last = server->database.Contents();
    for (const auto& child : last) {
      const std::string again = dbserver::Render(dbserver::Normalize(dbserver::ParseText(child.text, 40), 1));
      if (again != child.text) Fail("a stored text reads back as another: " + child.text + " / " + again);
    }
    server->database.Stop();
  }
  Server reopened(file);
  if (!SameRows(last, reopened.database.Contents())) Fail("the file opened again holds something else");
  return 0;
}
