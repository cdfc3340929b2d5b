// Replays, bounded, the ways one client can hurt ballgame-server, while a well-behaved client
// measures its own latency, and prints what each did as a table:
//
//   server-abuse SERVER [ATTACK...] [-- SERVER-ARGUMENTS...]
//
// SERVER is the program to try (build/ballgame-server); each attack runs against a fresh copy of
// it, started on a free loopback port over a data file in a temporary folder, and stopped after.
// ATTACK: slow-headers, idle-readers, claim-flood, big-children, writer-burst (default: all).
// Everything goes over loopback: the attacker, the bystanders and the well-behaved client each
// speak from addresses of their own in 127.0.0.0/8, so that limits per address see them apart.
// Every attack is bounded in connections, requests and seconds, and the whole run stops itself
// after ten minutes whatever happens.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/ServerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// --- sockets -------------------------------------------------------------------------------

// A connection to the server from the loopback address `from`; -1 when it cannot be made.
int Connect(const std::string& from, uint16_t port, int receiveBuffer = 0, bool wait = true) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      (connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 5000) <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads what the server sent without waiting; whether it has closed the connection (or reset it).
bool Closed(int fd, std::string* received = nullptr) {
  char buffer[4096];
  while (true) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0 && received) received->append(buffer, static_cast<size_t>(n));
    if (n > 0) continue;
    return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

struct Reply {
  int status = 0;  // 0: none within the time
  std::string headers, body;
  std::string Header(const std::string& name) const {
    std::string lower = headers;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    const size_t at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return "";
    size_t start = at + name.size() + 3;
    while (start < headers.size() && headers[start] == ' ') ++start;
    return headers.substr(start, headers.find("\r\n", start) - start);
  }
};

// One request on a fresh connection from `from`; the whole answer, or status 0 after `limit`.
Reply Request(const std::string& from, uint16_t port, const std::string& method, const std::string& target,
              const std::string& body = "", const std::string& extra = "", Clock::duration limit = 5s) {
  Reply reply;
  const int fd = Connect(from, port);
  if (fd < 0) return reply;
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra;
  if (!body.empty() || method == "PUT") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  const auto deadline = Clock::now() + limit;
  std::string in;
  bool ok = SendAll(fd, request);
  while (ok) {
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) break;
    char buffer[65536];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    in.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  const size_t end = in.find("\r\n\r\n");
  if (in.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return reply;
  reply.status = std::atoi(in.c_str() + 9);
  reply.headers = in.substr(0, end + 2);
  reply.body = in.substr(end + 4);
  return reply;
}

// --- the server under test -------------------------------------------------------------------

// A fresh server over a data file in a temporary folder of its own, its log beside it.
class Server {
 public:
  Server(const std::string& program, const std::vector<std::string>& extra) {
    char pattern[] = "/tmp/server-abuse-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
    folder = pattern;
    std::vector<std::string> arguments = {program, "--port", "0", "--data", folder + "/data.sqlite"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    try {
      process.emplace(std::move(arguments), folder + "/server.log");
    } catch (...) {
      std::filesystem::remove_all(folder);
      throw;
    }
    port = process->Port();
  }
  ~Server() {
    process.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  double ResidentMb() const { return process->ResidentMb(); }
  uint16_t port = 0;

 private:
  std::string folder;
  std::optional<ServerProcess> process;
};

// --- the well-behaved client -------------------------------------------------------------------

// Reads and writes its own record every 20 ms, each on a new connection from 127.0.0.3, as a
// player's device would, and keeps every request's time (a request with no answer in 5 s counts
// as 5 s and as failed).
class Probe {
 public:
  explicit Probe(uint16_t port) : port(port) {
    const Reply made = Request(kFrom, port, "PUT", "/1.json", R"({"name":"probe","stars":1})");
    secret = made.Header("x-owner-secret");
    thread = std::thread([this] { Run(); });
  }
  ~Probe() { Finish(); }
  void Finish() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
  std::string Summary() {
    Finish();
    if (times.empty()) return "no requests";
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))]; };
    char text[160];
    std::snprintf(text, sizeof text, "p50 %.1f ms, p99 %.1f ms, max %.0f ms, %zu of %zu failed", at(0.5), at(0.99),
                  times.back(), failed, times.size());
    return text;
  }
  static constexpr const char* kFrom = "127.0.0.3";

 private:
  void Run() {
    for (int i = 0; !stop; ++i) {
      const auto begun = Clock::now();
      const Reply reply = i % 2 ? Request(kFrom, port, "GET", "/1.json")
                                : Request(kFrom, port, "PUT", "/1.json?auth=" + secret,
                                          R"({"name":"probe","stars":)" + std::to_string(i) + "}");
      times.push_back(Ms(Clock::now() - begun));
      if (reply.status != 200) ++failed;
      std::this_thread::sleep_for(20ms);
    }
  }
  const uint16_t port;
  std::string secret;
  std::atomic<bool> stop{false};
  std::vector<double> times;
  size_t failed = 0;
  std::thread thread;
};

// --- the attacks ---------------------------------------------------------------------------------

using Rows = std::vector<std::pair<std::string, std::string>>;

std::string Address(int a, int b) { return "127.0." + std::to_string(a) + "." + std::to_string(b); }

// A progress record of about 2.4 KB.
std::string Record(int player) {
  std::string games;
  for (int level = 1; level <= 24; ++level)
    games += std::string(level > 1 ? "," : "") + R"({"isOpen":true,"finished":true,"type":0,"level":)" +
             std::to_string(level) + R"(,"stars":3,"fileText":"","record":120,"maxPoint":300})";
  return R"({"name":"Player)" + std::to_string(player) + R"(","stars":)" + std::to_string(player % 300) +
         R"(,"mainGames":[)" + games + "]}";
}

// Fills the root with `count` records of 2.4 KB, twenty from each of many addresses (as many
// players would), keys from 1000 up.
void Seed(uint16_t port, int count) {
  std::vector<std::thread> writers;
  for (int w = 0; w < 8; ++w)
    writers.emplace_back([=] {
      for (int i = w; i < count; i += 8)
        Request(Address(1, 1 + i / 20), port, "PUT", "/" + std::to_string(1000 + i) + ".json", Record(i),
                "if-match: null_etag\r\n");
    });
  for (auto& t : writers) t.join();
}

// 1,000 connections from one address, each sending a request line and then one header line every
// 10 s, for 30 s.
Rows SlowHeaders(Server& server) {
  Probe probe(server.port);
  std::vector<int> open;
  for (int i = 0; i < 1000; ++i) {
    const int fd = Connect("127.0.0.2", server.port, 0, false);
    if (fd >= 0) open.push_back(fd);
  }
  std::this_thread::sleep_for(200ms);
  for (int fd : open) send(fd, "GET /1.json HTTP/1.1\r\nHost: 127.0.0.1\r\n", 39, MSG_NOSIGNAL | MSG_DONTWAIT);
  const auto begun = Clock::now();
  for (int tick = 1; Clock::now() - begun < 30s; ++tick) {
    std::this_thread::sleep_for(1s);
    if (tick % 10 == 0)
      for (int fd : open) send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  size_t alive = 0;
  std::map<std::string, int> answers;
  for (int fd : open) {
    std::string received;
    if (!Closed(fd, &received)) ++alive;
    if (received.rfind("HTTP/1.1 ", 0) == 0) answers[received.substr(9, 3)]++;
    close(fd);
  }
  std::string kinds;
  for (const auto& [status, count] : answers) kinds += ", " + std::to_string(count) + "x " + status;
  return {{"slow headers: well-behaved client", probe.Summary()},
          {"slow headers: attacker's connections still open after 30 s", std::to_string(alive) + " of 1000" + kinds}};
}

// 300 reads of a 5 MB root that are never read, from ten addresses.
Rows IdleReaders(Server& server) {
  Seed(server.port, 2200);
  const Reply root = Request("127.0.0.4", server.port, "GET", "/.json");
  std::this_thread::sleep_for(1s);
  const double before = server.ResidentMb();
  Probe probe(server.port);
  std::vector<int> readers;
  for (int i = 0; i < 300; ++i) {
    const int fd = Connect(Address(2, 1 + i % 10), server.port, 4096);
    if (fd >= 0 && SendAll(fd, "GET /.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) readers.push_back(fd);
  }
  std::this_thread::sleep_for(5s);
  const double held = server.ResidentMb();
  const std::string latency = probe.Summary();
  for (int fd : readers) close(fd);
  char growth[160];
  std::snprintf(growth, sizeof growth, "%.0f MB -> %.0f MB (+%.0f MB, %.2f MB each; root %.1f MB)", before, held,
                held - before, (held - before) / std::max<size_t>(1, readers.size()), root.body.size() / 1e6);
  return {{"idle readers: server memory with 300 unread roots", growth},
          {"idle readers: well-behaved client", latency}};
}

// Fresh keys claimed from one address as fast as answers come, for 2 s or 5,000 claims; then one
// claim from another address.
Rows ClaimFlood(Server& server) {
  std::atomic<int> next{100000}, made{0}, refused{0}, tried{0};
  std::map<int, int> statuses;
  std::mutex statusMutex;
  const auto until = Clock::now() + 2s;
  std::vector<std::thread> flooders;
  for (int t = 0; t < 8; ++t)
    flooders.emplace_back([&] {
      while (Clock::now() < until && tried++ < 5000) {
        const Reply r = Request("127.0.0.2", server.port, "PUT", "/" + std::to_string(next++) + ".json",
                                R"({"name":"flood"})", "if-match: null_etag\r\n");
        (r.status == 200 ? made : refused)++;
        std::lock_guard lock(statusMutex);
        statuses[r.status]++;
      }
    });
  for (auto& t : flooders) t.join();
  std::string kinds;
  for (const auto& [status, count] : statuses) kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + "x " + std::to_string(status);
  const Reply other = Request("127.0.0.4", server.port, "PUT", "/99.json", R"({"name":"other"})", "if-match: null_etag\r\n");
  return {{"claim flood: fresh keys claimed from one address in 2 s", std::to_string(made.load()) + " (" + kinds + ")"},
          {"claim flood: a claim from another address after it", std::to_string(other.status)}};
}

// Children of 256 KB made from one address, 200 tries.
Rows BigChildren(Server& server) {
  const std::string body = R"({"pad":")" + std::string(256 * 1024 - 20, 'x') + "\"}";
  int made = 0;
  std::map<int, int> statuses;
  const auto begun = Clock::now();
  for (int i = 0; i < 200; ++i) {
    const Reply r = Request("127.0.0.2", server.port, "PUT", "/" + std::to_string(300000 + i) + ".json", body);
    made += r.status == 200;
    statuses[r.status]++;
  }
  std::string kinds;
  for (const auto& [status, count] : statuses) kinds += (kinds.empty() ? "" : ", ") + std::to_string(count) + "x " + std::to_string(status);
  char text[200];
  std::snprintf(text, sizeof text, "%d stored (%.0f MB) in %.2f s (%s)", made, made * body.size() / 1e6,
                Ms(Clock::now() - begun) / 1000, kinds.c_str());
  return {{"big children: 256 KB children made from one address", text}};
}

// 20 root listeners reading 100 KB/s each, one writer's 40 writes of 256 KB to its own child.
Rows WriterBurst(Server& server) {
  Seed(server.port, 40);
  struct Listener {
    int fd = -1;
    bool closed = false, cancelled = false;
    std::string tail;
  };
  std::vector<Listener> listeners(20);
  for (size_t i = 0; i < listeners.size(); ++i) {
    listeners[i].fd = Connect(Address(3, 1 + static_cast<int>(i)), server.port, 16384);
    SendAll(listeners[i].fd, "GET /.json HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
  }
  std::atomic<bool> stop{false}, drain{false};
  std::thread readers([&] {
    // 10 KB for each listener every 100 ms; once draining, all there is.
    while (!stop) {
      for (Listener& l : listeners) {
        if (l.closed) continue;
        char buffer[10240];
        const ssize_t n = recv(l.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN)) l.closed = true;
        if (n > 0) {
          l.tail = (l.tail + std::string(buffer, static_cast<size_t>(n)));
          if (l.tail.find("event: cancel") != std::string::npos) l.cancelled = true;
          if (l.tail.size() > 64) l.tail.erase(0, l.tail.size() - 64);
        }
      }
      std::this_thread::sleep_for(drain ? 1ms : 100ms);
    }
  });
  std::this_thread::sleep_for(2s);
  const Reply made = Request("127.0.0.6", server.port, "PUT", "/5.json", R"({"v":0})");
  const std::string secret = made.Header("x-owner-secret");
  const std::string pad(256 * 1024 - 40, 'y');
  int written = 0;
  for (int i = 0; i < 40; ++i)
    written += Request("127.0.0.6", server.port, "PUT", "/5.json?auth=" + secret,
                       R"({"v":)" + std::to_string(i) + R"(,"pad":")" + pad + "\"}").status == 200;
  // The listeners go on at their pace for 15 s, then read what is left, so that a server's close
  // queued behind the data is seen.
  std::this_thread::sleep_for(15s);
  drain = true;
  std::this_thread::sleep_for(5s);
  stop = true;
  readers.join();
  int closed = 0, cancelled = 0;
  for (Listener& l : listeners) {
    closed += l.closed;
    cancelled += l.cancelled;
    close(l.fd);
  }
  return {{"writer burst: slow root listeners dropped by 40 writes of 256 KB",
           std::to_string(closed) + " of 20 (" + std::to_string(cancelled) + " told with a cancel event; " +
               std::to_string(written) + " writes answered)"}};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: server-abuse SERVER [slow-headers|idle-readers|claim-flood|big-children|writer-burst...] "
                         "[-- SERVER-ARGUMENTS...]\n");
    return 2;
  }
  alarm(600);  // stops by itself, whatever happens
  signal(SIGPIPE, SIG_IGN);
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  const std::string program = argv[1];
  std::vector<std::string> attacks, extra;
  bool serverArguments = false;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--" && !serverArguments) serverArguments = true;
    else (serverArguments ? extra : attacks).push_back(argv[i]);
  }
  const std::map<std::string, std::function<Rows(Server&)>> known = {
      {"slow-headers", SlowHeaders}, {"idle-readers", IdleReaders}, {"claim-flood", ClaimFlood},
      {"big-children", BigChildren}, {"writer-burst", WriterBurst}};
  if (attacks.empty()) attacks = {"slow-headers", "idle-readers", "claim-flood", "big-children", "writer-burst"};
  std::printf("| attack | measured |\n|---|---|\n");
  for (const std::string& name : attacks) {
    const auto attack = known.find(name);
    if (attack == known.end()) {
      std::fprintf(stderr, "server-abuse: unknown attack '%s'\n", name.c_str());
      return 2;
    }
    try {
      Server server(program, extra);
      for (const auto& [what, result] : attack->second(server)) std::printf("| %s | %s |\n", what.c_str(), result.c_str());
    } catch (const std::exception& e) {
      std::printf("| %s | could not run: %s |\n", name.c_str(), e.what());
    }
    std::fflush(stdout);
  }
  return 0;
}
