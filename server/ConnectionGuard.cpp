#include "server/ConnectionGuard.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "server/Value.h"

namespace dbserver {

using Clock = std::chrono::steady_clock;

struct ConnectionGuard::Connection {
  enum class Phase { Headers, Idle, Body, Answering, Ended };
  int socket = -1;
  std::string group;  // empty when not counted
  std::mutex mutex;   // the two below
  Phase phase = Phase::Headers;
  Clock::time_point due;
};

namespace {

using Phase = ConnectionGuard::Connection::Phase;

const char* Reason(int status) {
  switch (status) {
    case 408: return "Request Timeout";
    case 429: return "Too Many Requests";
    default: return "Service Unavailable";
  }
}

// The whole answer in one write (a fresh or silent socket takes a few hundred bytes at once),
// then the socket is shut both ways: the library reads its end and closes the connection.
void RefuseOn(int socket, int status, const std::string& message) {
  const std::string body = "{\"error\":" + Quote(message) + "}";
  const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                            "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  [[maybe_unused]] const ssize_t sent = send(socket, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(socket, SHUT_RDWR);
}

std::string Seconds(std::chrono::milliseconds length) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(length.count()) / 1000.0);
  return text;
}

}  // namespace

std::string AddressGroup(const std::string& address) {
  in6_addr v6{};
  if (address.find(':') == std::string::npos || inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) return address.substr(address.rfind(':') + 1);
  std::memset(v6.s6_addr + 8, 0, 8);
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &v6, text, sizeof text);
  return std::string(text) + "/64";
}

ConnectionGuard::ConnectionGuard(ConnectionLimits limits) : limits(limits), watcher([this] { Watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  stopWaiting.notify_all();
  watcher.join();
  for (Connection* connection : connections) delete connection;
}

ConnectionGuard::Connection* ConnectionGuard::Opened(int socket, const std::string& address) {
  auto* connection = new Connection;
  connection->socket = socket;
  connection->due = Clock::now() + limits.headers;
  const std::string group = AddressGroup(address);
  int refusal = 0;
  std::string message;
  {
    std::lock_guard lock(mutex);
    connections.insert(connection);
    if (refuseAll) {
      refusal = 503;
      message = "the server is stopping";
    } else if (counted >= limits.total) {
      refusal = 503;
      message = "the server is full (" + std::to_string(limits.total) + " connections); try again later";
    } else if (limits.perAddress && byAddress[group] >= limits.perAddress) {
      refusal = 429;
      message = "too many connections from one address (at most " + std::to_string(limits.perAddress) + ")";
    } else {
      ++counted;
      ++byAddress[group];
      connection->group = group;
    }
    if (refusal && byAddress.count(group) && byAddress[group] == 0) byAddress.erase(group);
  }
  if (refusal) {
    connection->phase = Phase::Ended;
    RefuseOn(socket, refusal, message);
  }
  return connection;
}

void ConnectionGuard::Closed(Connection* connection) {
  if (!connection) return;
  {
    std::lock_guard lock(mutex);
    connections.erase(connection);
    if (!connection->group.empty()) {
      --counted;
      if (const auto it = byAddress.find(connection->group); it != byAddress.end() && --it->second == 0)
        byAddress.erase(it);
    }
  }
  delete connection;
}

bool ConnectionGuard::RequestLine(Connection* connection) {
  if (!connection) return true;
  std::lock_guard lock(connection->mutex);
  if (connection->phase == Phase::Ended) return false;
  if (connection->phase == Phase::Idle) {
    connection->phase = Phase::Headers;
    connection->due = std::min(connection->due, Clock::now() + limits.headers);
  }
  return true;
}

bool ConnectionGuard::HeadersRead(Connection* connection) {
  if (!connection) return true;
  std::lock_guard lock(connection->mutex);
  if (connection->phase == Phase::Ended) return false;
  connection->phase = Phase::Body;
  connection->due = Clock::now() + limits.body;
  return true;
}

bool ConnectionGuard::Answering(Connection* connection) {
  if (!connection) return true;
  std::lock_guard lock(connection->mutex);
  if (connection->phase == Phase::Ended) return false;
  connection->phase = Phase::Answering;
  return true;
}

void ConnectionGuard::Answered(Connection* connection) {
  if (!connection) return;
  std::lock_guard lock(connection->mutex);
  if (connection->phase == Phase::Ended) return;
  // The library closes a connection idle that long; past it and a header deadline, one that
  // trickles the bytes of its next request line is closed here.
  connection->phase = Phase::Idle;
  connection->due = Clock::now() + limits.idle + limits.headers;
}

void ConnectionGuard::StopTaking() {
  std::lock_guard lock(mutex);
  refuseAll = true;
}

size_t ConnectionGuard::Open() const {
  std::lock_guard lock(mutex);
  return counted;
}

void ConnectionGuard::Watch() {
  const auto tick = std::clamp<std::chrono::milliseconds>(std::min(limits.headers, limits.body) / 4,
                                                          std::chrono::milliseconds(10), std::chrono::milliseconds(250));
  std::unique_lock lock(mutex);
  while (!stopping) {
    if (stopWaiting.wait_for(lock, tick, [this] { return stopping; })) return;
    const auto now = Clock::now();
    // Under the guard's lock no connection is closed, so every socket here is still open.
    for (Connection* connection : connections) {
      std::lock_guard hold(connection->mutex);
      const Phase phase = connection->phase;
      if (phase == Phase::Ended || phase == Phase::Answering || now < connection->due) continue;
      connection->phase = Phase::Ended;
      if (phase == Phase::Idle) {
        shutdown(connection->socket, SHUT_RDWR);
      } else {
        RefuseOn(connection->socket, 408,
                 phase == Phase::Headers ? "the request's headers took longer than " + Seconds(limits.headers)
                                         : "the request's body took longer than " + Seconds(limits.body));
      }
    }
  }
}

}  // namespace dbserver
