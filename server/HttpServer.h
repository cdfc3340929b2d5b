#pragma once
// The HTTP side, over libmicrohttpd: requests are read whole (bodies up to the service's limit),
// handed to the Service, and answered when it answers. A connection waiting for a write's commit
// or for a stream's next event is suspended, so it holds no thread. Answers go in gzip to the
// clients whose Accept-Encoding allows it.
#include <cstdint>
#include <memory>
#include <string>

#include "server/ConnectionGuard.h"

struct MHD_Daemon;

namespace dbserver {

class Service;

struct HttpOptions {
  std::string host = "127.0.0.1";  // a numeric IPv4 or IPv6 address
  uint16_t port = 0;               // 0: any free port
  unsigned threads = 0;            // 0: one per core
  ConnectionLimits connections;
  // Count streams by the last address in X-Forwarded-For, which a reverse proxy in front adds;
  // connections are then not limited per address, since they all come from the proxy.
  bool trustProxy = false;
  bool logRequests = false;
};

class HttpServer {
 public:
  // Listening once constructed; throws std::runtime_error when it cannot.
  HttpServer(Service& service, HttpOptions options);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t Port() const { return port; }
  // "127.0.0.1:8765", "[::1]:8765"
  std::string Address() const;
  // New connections are refused (503) from now on; those open are still served. (The library's
  // own quiesce races its threads over the listening socket and may abort.)
  void Quiesce();
  // Closes every connection. Nothing may be waiting then: first stop the database (which answers
  // its queued writes) and close the listeners.
  void Stop();

  struct Exchange;
  struct StreamBody;
  struct GzipBody;
  Service& service;
  const HttpOptions options;
  ConnectionGuard guard;

 private:
  MHD_Daemon* daemon = nullptr;
  uint16_t port = 0;
};

}  // namespace dbserver
