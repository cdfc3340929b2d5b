#pragma once
// Keeps one client from taking the server's connections: caps them per client address and in
// all, and gives each request a deadline for its headers and one for its body, so that a client
// that trickles bytes cannot hold a connection for ever. A connection refused or timed out gets
// the protocol's JSON error (429, 503, 408) written on its socket where nothing else is being
// sent on it, and is then shut, which the HTTP library sees as the client leaving.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace dbserver {

struct ConnectionLimits {
  size_t total = 1000;
  size_t perAddress = 64;  // 0: no limit (behind a proxy every client has its address)
  std::chrono::milliseconds headers{10000};  // from the connection, or its request line, to the last header
  std::chrono::milliseconds body{30000};     // from the last header to the end of the body
  std::chrono::milliseconds idle{60000};     // a kept-open connection between two requests
};

class ConnectionGuard {
 public:
  explicit ConnectionGuard(ConnectionLimits limits);
  // Stops watching; every connection must have closed before.
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  struct Connection;
  // A new connection on `socket` from `address`. A refused one has had its answer and is shut:
  // it is still tracked until Closed, but Allowed says no.
  Connection* Opened(int socket, const std::string& address);
  // Once the library has let go of it; its socket is still open then.
  void Closed(Connection* connection);

  // The request's steps. Each returns false when the connection was refused or timed out: the
  // caller then ends it without an answer.
  bool RequestLine(Connection* connection);
  bool HeadersRead(Connection* connection);
  // Nothing more is read for this request and its answer may be written.
  bool Answering(Connection* connection);
  // The answer has gone; the connection waits for its next request.
  void Answered(Connection* connection);

  // Every connection from now on is refused with 503.
  void StopTaking();
  size_t Open() const;
  const ConnectionLimits& Limits() const { return limits; }

 private:
  void Watch();

  const ConnectionLimits limits;
  mutable std::mutex mutex;  // the three below
  std::set<Connection*> connections;
  std::map<std::string, size_t> byAddress;
  size_t counted = 0;
  bool refuseAll = false;
  bool stopping = false;
  std::condition_variable stopWaiting;
  std::thread watcher;
};

// The address that limits count by: IPv6 addresses by their /64, which one subscriber holds.
std::string AddressGroup(const std::string& address);

}  // namespace dbserver
