#pragma once
// A small HTTP server on loopback for the database client's tests: each test says how it
// answers, request by request, and can write a streamed answer piece by piece, hold an answer
// back or break the connection off.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MHD_Daemon;

namespace fake {

inline constexpr std::chrono::milliseconds kDeadline{15000};

struct HttpRequest {
  std::string method;
  std::string path;  // without the query
  std::vector<std::pair<std::string, std::string>> arguments;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::steady_clock::time_point at;  // when its head arrived

  // "" when absent; names match in any case.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  std::string Argument(std::string_view name) const;
};

// An answer's body that the test writes as it goes.
class BodyStream {
 public:
  void Send(std::string bytes);
  void End();   // the answer ends as it should
  void Drop();  // the connection breaks off
  // Whether the server has handed on everything sent so far.
  bool WaitUntilSent(std::chrono::milliseconds deadline = kDeadline);

  // The server's side: what there is to send, waiting for it; -1 at the end, -2 broken off.
  long Read(char* buffer, size_t max, const std::atomic<bool>& stopping);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> chunks_;
  size_t offset_ = 0;
  bool ended_ = false, dropped_ = false;
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::shared_ptr<BodyStream> stream;  // when set, the body comes from it (text/event-stream)

  static HttpReply Stream(std::shared_ptr<BodyStream> stream) {
    HttpReply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    reply.stream = std::move(stream);
    return reply;
  }
};

// Holds the handlers that wait on it until it opens or the server stops.
class Gate {
 public:
  void Open();
  // False when the server stopped first.
  bool Wait(const std::atomic<bool>& stopping);

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

class FakeHttpServer {
 public:
  // Runs on the server's threads, one per connection; it may block until Stopping().
  using Handler = std::function<HttpReply(const HttpRequest&)>;
  explicit FakeHttpServer(Handler handler);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;
  uint16_t Port() const { return port_; }
  const std::atomic<bool>& Stopping() const { return stopping_; }

  std::vector<HttpRequest> Requests() const;
  // Whether `count` requests came before the deadline.
  bool WaitForRequests(size_t count, std::chrono::milliseconds deadline = kDeadline) const;

  // For the server's callbacks.
  HttpReply Answer(const HttpRequest& request);

 private:
  Handler handler_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<HttpRequest> requests_;
  MHD_Daemon* daemon_ = nullptr;
  uint16_t port_ = 0;
};

// A loopback port that nothing listens on.
uint16_t UnusedPort();

}  // namespace fake
