#pragma once
// One request of the REST protocol, from its method, target, headers and body to its answer,
// with nothing of HTTP's transport: the HTTP server and the fuzz target both call Handle.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "server/Database.h"
#include "server/EventStream.h"
#include "server/Query.h"
#include "server/ReplyBody.h"

namespace dbserver {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;
  std::string target;  // as on the request line: path and query, still escaped
  std::vector<Header> headers;
  std::string body;
  std::string client;  // the address that open streams are counted by
};

class Service;

// An open event stream. Dropping the last reference closes it and stops counting it.
class Subscription {
 public:
  Subscription(Service& service, Path path, std::string client, std::shared_ptr<EventStream> stream);
  ~Subscription();
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  EventStream& Stream() { return *stream; }

 private:
  Service& service;
  const Path path;
  const std::string client;
  const std::shared_ptr<EventStream> stream;
};

struct Response {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  std::vector<Header> headers;
  std::shared_ptr<Subscription> stream;  // an event stream: its events follow as the body
  std::shared_ptr<ReplyBody> pieces;     // instead of `body`: written as the client reads
};

struct Limits {
  size_t bodyBytes = 256 * 1024;
  size_t streamsPerClient = 16;
  size_t streamBuffer = 4 * 1024 * 1024;
};

class Service {
 public:
  Service(Database& database, Limits limits);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // `done` runs once: at once for reads, streams and refusals, from the committing thread for
  // writes once they are stored.
  void Handle(Request request, std::function<void(Response)> done);
  Response HandleAndWait(Request request);
  // New streams are refused from now on.
  void Stop();

  const Limits& Settings() const { return limits; }
  size_t OpenStreams() const;

 private:
  friend class Subscription;
  Response OpenStream(const Path& path, const std::string& client, const std::optional<Query>& query);
  void Released(const Path& path, const std::string& client, const EventStream* stream);

  Database& database;
  const Limits limits;
  mutable std::mutex mutex;
  std::map<std::string, size_t> streamsByClient;
  bool stopping = false;
};

// {"error": message} with that status.
Response ErrorResponse(int status, const std::string& message);

}  // namespace dbserver
