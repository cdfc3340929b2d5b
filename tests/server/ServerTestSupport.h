#pragma once
// What the server's tests share: a server in this process on a free port over a temporary data
// file, the real program started as a child process, and clients that speak to either over
// loopback HTTP with libcurl.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/LocalServer.h"
#include "tests/platform/ServicesTempFolder.h"

namespace dbserver_test {

using Json = nlohmann::json;
using engine_test::TempFolder;

struct Reply {
  long status = 0;  // 0: no answer (see error)
  std::string body;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string error;

  bool Has(const std::string& name) const { return headers.count(name) > 0; }
  std::string Header(const std::string& name) const;
  Json Value() const;  // the body as JSON; a failed test when it is not
};

// One connection, kept open between calls as a game's would be.
class Client {
 public:
  explicit Client(uint16_t port);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  // `target` is sent as written ("/17/../x.json" is not tidied up).
  Reply Call(const std::string& method, const std::string& target, const std::string& body = "",
             const std::vector<std::string>& headers = {});

 private:
  uint16_t port;
  void* curl;
};

Reply Call(uint16_t port, const std::string& method, const std::string& target, const std::string& body = "",
           const std::vector<std::string>& headers = {});

// Sends `bytes` as they are and reads until the server closes or `timeout` passes.
std::string RawExchange(uint16_t port, const std::string& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A connection from a loopback address of its own choosing (127.0.0.2, 127.0.0.3, ...), so that
// limits per address see clients apart; bytes go out as they are.
class RawConnection {
 public:
  RawConnection(uint16_t port, const std::string& from = "127.0.0.1", int receiveBuffer = 0);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  void Send(const std::string& bytes);
  // What comes until the server closes or `limit` passes; Closed() tells which.
  std::string ReadUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // What has come so far, without waiting.
  std::string ReadAvailable();
  bool Closed() const { return closed; }

 private:
  int fd = -1;
  bool closed = false;
};

// The server's log lines are dropped in the tests (the console stays quiet); this puts that back
// after a test that read them.
void QuietLog();

// Query text as a client sends it: quotes, the dollar and spaces escaped.
std::string Escaped(const std::string& text);
// The member names of an object (none for anything else).
std::set<std::string> Keys(const Json& value);

// Waits for `done` to hold, checking every few milliseconds; false when `limit` passed first.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// An event stream read by libcurl on a thread of its own.
class EventReader {
 public:
  struct Event {
    std::string name;
    Json data;  // the parsed data line
  };
  // `gzip`: asks for the stream in gzip (libcurl decodes it).
  EventReader(uint16_t port, const std::string& target, bool gzip = false);
  ~EventReader();
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // Waits for `count` events other than keep-alive (all events with `keepAlives`); returns those
  // that came, which a failed check reports when they are fewer.
  std::vector<Event> WaitFor(size_t count, bool keepAlives = false, std::chrono::seconds limit = std::chrono::seconds(20));
  std::vector<Event> Events(bool keepAlives = false);
  long Status();
  std::string ContentType();
  std::string ContentEncoding();
  bool Ended();

 private:
  void Run(uint16_t port, std::string target, bool gzip);
  static size_t OnData(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);

  std::mutex mutex;
  std::condition_variable changed;
  std::string pending;
  std::vector<Event> events;
  long status = 0;
  std::string contentType, contentEncoding;
  bool ended = false;
  std::atomic<bool> stop{false};
  std::thread thread;
};

// A server in this process on a free port, its data in `file`.
struct TestServer {
  explicit TestServer(const std::string& file, const std::function<void(dbserver::ServerOptions&)>& tweak = {});
  uint16_t Port() const { return server->Port(); }
  dbserver::Service& GetService() { return server->GetService(); }
  dbserver::Database& GetDatabase() { return server->GetDatabase(); }
  // Stops it as SIGTERM does (every taken write answered) and closes the file.
  void Stop() { server.reset(); }

  std::unique_ptr<dbserver::LocalServer> server;
};

// The program itself, started with `arguments`; its first line of output is read to learn the port.
class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& arguments, const std::string& logFile = "/dev/null");
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  const std::string& FirstLine() const { return firstLine; }
  uint16_t Port() const { return port; }
  void Signal(int signal);
  // The exit status as waitpid reports it.
  int Wait();

 private:
  pid_t pid = -1;
  std::string firstLine;
  uint16_t port = 0;
};

}  // namespace dbserver_test
