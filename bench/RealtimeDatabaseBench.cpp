// The database client's listener at 100,000 players, each record as the game writes it with 8
// played levels (about 1.5 KB of JSON):
//   BM_FirstPutFed         the first event, the whole database, fed to the listener's reader and
//                          mirror in 64 KB pieces as the network hands them on; counters: tail_ms,
//                          from the last piece to the value built, and mirror_MB, what the value
//                          holds
//   BM_FirstPutOverLoopback the same event through libcurl from a socket on loopback; counter
//                          tail_ms: from the last byte written to the value heard on the game
//                          thread
//   BM_OnePlayersSave      one player's record written again (a put at "/<key>") at 100,000
//                          players: read, applied, the new value built
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/Game.h"
#include "platform/core/Log.h"
#include "platform/net/ListenMirror.h"
#include "platform/net/RealtimeDatabase.h"
#include "platform/net/StreamReader.h"
#include "platform/services/MainThreadQueue.h"
#include "progress/SavedProgress.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPlayers = 100000;
constexpr int kLevels = 8;
constexpr size_t kPiece = 64 * 1024;

engine::Json Record(int level) {
  SavedProgress record;
  for (int l = 1; l <= level; ++l) {
    auto game = std::make_shared<Game>(GameTypes::Main, l, ";;s4;;;s4;;;s4;;", true);
    game->SetRecord(l * 37);
    record.mainGames.Set(l, game);
  }
  return record.ToJsonValue();
}

std::string PlayerText(engine::Json& value, int i) {
  value["name"] = "Player " + std::to_string(i);
  value["stars"] = (i * 7919) % 135;
  value["userKey"] = i;
  return value.dump();
}

// The first event of a stream on the root: every player's record.
const std::string& FirstEvent() {
  static const std::string event = [] {
    engine::Json value = Record(kLevels);
    std::string text = "event: put\ndata: {\"path\":\"/\",\"data\":{";
    for (int i = 0; i < kPlayers; ++i) {
      if (i) text += ',';
      text += "\"" + std::to_string(i) + "\":" + PlayerText(value, i);
    }
    text += "}}\n\n";
    return text;
  }();
  return event;
}

struct Listener {
  engine::net::ListenMirror mirror;
  size_t values = 0;
  engine::net::StreamReader reader{[this](engine::net::StreamEvent&& e) {
                                     if (e.type != engine::net::StreamEvent::Type::Write) return false;
                                     if (!mirror.Apply(std::move(e.write), nullptr)) return false;
                                     ++values;
                                     return true;
                                   },
                                   {}};
};

double MegaBytes(const engine::DataSnapshot& value) {
  size_t bytes = value.Children().capacity() * sizeof(engine::DataSnapshot::Child);
  for (const auto& c : value.Children()) bytes += c.key.capacity() + 1 + c.rawJson.capacity() + 1;
  return static_cast<double>(bytes) / (1 << 20);
}

void BM_FirstPutFed(benchmark::State& state) {
  engine::Log::SetEcho(false);
  const std::string& event = FirstEvent();
  double tail = 0, megabytes = 0;
  for (auto _ : state) {
    Listener listener;
    size_t at = 0;
    for (; at + kPiece < event.size(); at += kPiece) listener.reader.Feed(std::string_view(event).substr(at, kPiece));
    const auto last = Clock::now();
    listener.reader.Feed(std::string_view(event).substr(at));
    tail += std::chrono::duration<double, std::milli>(Clock::now() - last).count();
    if (listener.values != 1 || listener.mirror.Value()->ChildrenCount() != kPlayers) state.SkipWithError("not read");
    megabytes = MegaBytes(*listener.mirror.Value());
    state.PauseTiming();
    {
      Listener gone = std::move(listener);  // freed out of the timing
    }
    state.ResumeTiming();
  }
  state.counters["tail_ms"] = tail / static_cast<double>(state.iterations());
  state.counters["mirror_MB"] = megabytes;
  state.counters["event_MB"] = static_cast<double>(event.size()) / (1 << 20);
  state.SetBytesProcessed(static_cast<int64_t>(event.size()) * state.iterations());
}
BENCHMARK(BM_FirstPutFed)->Unit(benchmark::kMillisecond)->Iterations(3);

// A server on loopback that answers one request with the event and keeps the connection open.
class OneEventServer {
 public:
  explicit OneEventServer(const std::string& event) {
    listening_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listening_, 4);
    getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, &event] {
      const int client = accept(listening_, nullptr, nullptr);
      if (client < 0) return;
      char request[4096];
      std::string head;
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(client, request, sizeof request, 0);
        if (n <= 0) break;
        head.append(request, static_cast<size_t>(n));
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n" + event;
      for (size_t at = 0; at < answer.size();) {
        const ssize_t n = send(client, answer.data() + at, answer.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      lastByte_ = Clock::now().time_since_epoch().count();
      while (!done_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      close(client);
    });
  }
  ~OneEventServer() {
    done_ = true;
    shutdown(listening_, SHUT_RDWR);
    close(listening_);
    thread_.join();
  }
  uint16_t Port() const { return port_; }
  Clock::time_point LastByte() const { return Clock::time_point(Clock::duration(lastByte_.load())); }
  bool Sent() const { return lastByte_ != 0; }

 private:
  int listening_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<Clock::rep> lastByte_{0};
  std::thread thread_;
};

void BM_FirstPutOverLoopback(benchmark::State& state) {
  engine::Log::SetEcho(false);
  const std::string& event = FirstEvent();
  double tail = 0;
  for (auto _ : state) {
    OneEventServer server(event);
    engine::MainThreadQueue game;
    std::shared_ptr<const engine::DataSnapshot> value;
    Clock::time_point heard;
    {
      engine::net::RealtimeDatabase database("http://127.0.0.1:" + std::to_string(server.Port()) + "/", game);
      database.Listen("", [&](const engine::net::ValueEvent& e) {
        value = e.snapshot;
        heard = Clock::now();
      });
      const auto deadline = Clock::now() + std::chrono::seconds(120);
      while (!value && Clock::now() < deadline) {
        game.Drain();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    if (!value || value->ChildrenCount() != kPlayers || !server.Sent()) state.SkipWithError("not heard");
    tail += std::chrono::duration<double, std::milli>(heard - server.LastByte()).count();
  }
  state.counters["tail_ms"] = tail / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstPutOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_OnePlayersSave(benchmark::State& state) {
  engine::Log::SetEcho(false);
  Listener listener;
  listener.reader.Feed(FirstEvent());
  engine::Json value = Record(kLevels);
  std::vector<std::string> saves;
  for (int i = 0; i < 64; ++i) {
    const int key = (i * 1543) % kPlayers;
    saves.push_back("event: put\ndata: {\"path\":\"/" + std::to_string(key) + "\",\"data\":" + PlayerText(value, key + 1) + "}\n\n");
  }
  size_t n = 0;
  std::shared_ptr<const engine::DataSnapshot> held;  // the game holds the value before
  for (auto _ : state) {
    held = listener.mirror.Value();
    listener.reader.Feed(saves[n++ % saves.size()]);
    state.PauseTiming();
    held.reset();  // the game lets the old value go on its own thread
    state.ResumeTiming();
  }
  if (listener.values != n + 1) state.SkipWithError("a save was not applied");
  state.counters["record_bytes"] = static_cast<double>(saves[0].size());
}
BENCHMARK(BM_OnePlayersSave)->Unit(benchmark::kMillisecond);

}  // namespace
