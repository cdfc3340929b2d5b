// The database server under the load the game puts on it: every player PUTs its whole record
// (about 2 KB) to its own child, and every player listens to the root.
//   - ServerAckedWrites: 200 clients at once, each over its own kept-open connection, each PUTting
//     its own child as fast as answers come back. writes/s counts answered (committed) writes.
//   - ServerStreamFanOut: writes heard by 200 root listeners; events/s counts deliveries.
//   - ServerMemoryPerPlayer: the server's resident memory and file size per stored record.
// The data file sits in the system's temporary folder, on a real disk where there is one: every
// commit is synced.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "server/LocalServer.h"
#include "server/ServerLog.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ballgame-server-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string File() const { return (path / "server.sqlite").string(); }
  std::filesystem::path path;
};

// A progress record as the game writes it: about 2 KB, twenty levels played.
std::string Record(int player, int save) {
  std::string levels, games;
  for (int level = 1; level <= 20; ++level) {
    levels += (level > 1 ? "," : "") + std::to_string(level);
    games += std::string(level > 1 ? "," : "") + R"({"isOpen":true,"finished":true,"type":0,"level":)" +
             std::to_string(level) + R"(,"stars":3,"fileText":"","record":)" + std::to_string(100 + save) +
             R"(,"maxPoint":300})";
  }
  return R"({"name":"Player)" + std::to_string(player) + R"(","userAvatarName":"001-pandaBear","userBallName":"moon",)" +
         R"("stars":60,"crystals":)" + std::to_string(save) + R"(,"jsonDate":"2026-01-01","giftDay":3,"userKey":)" +
         std::to_string(player) + R"(,"mainGames":{"keyData":[)" + levels + R"(],"valueData":[)" + games +
         R"(]},"mainOpenedGamesCount":21,"isMute":false,"themeIsDark":true,"balls":40})";
}

dbserver::ServerOptions Options(const std::string& file) {
  dbserver::ServerOptions options;
  options.dataFile = file;
  options.http.port = 0;
  options.http.connections = {.total = 2000, .perAddress = 0};
  options.quotas = {.claimsPerMinute = 0, .recordsPerAddress = 0, .databaseBytes = 0};
  options.limits.streamsPerClient = 1000;
  options.limits.streamBuffer = 64 << 20;
  return options;
}

size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t FileBytes(const std::string& file) {
  std::error_code ec;
  size_t total = 0;
  for (const char* suffix : {"", "-wal"}) {
    const auto size = std::filesystem::file_size(file + suffix, ec);
    if (!ec) total += size;
  }
  return total;
}

struct Put {
  long status = 0;
  std::string secret;
};

size_t Ignore(char*, size_t size, size_t count, void*) { return size * count; }
size_t SecretOf(char* data, size_t size, size_t count, void* out) {
  const std::string line(data, size * count);
  if (line.rfind("X-Owner-Secret: ", 0) == 0) *static_cast<std::string*>(out) = line.substr(16, 32);
  return size * count;
}

Put PutRecord(CURL* curl, uint16_t port, const std::string& target, const std::string& body) {
  Put put;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + target;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Ignore);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &SecretOf);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &put.secret);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &put.status);
  return put;
}

double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
  return values[at];
}

void ServerAckedWrites(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  dbserver::SetLogSink([](const std::string&) {});
  const int clients = static_cast<int>(state.range(0));
  const int writesEach = 50;
  for (auto _ : state) {
    BenchFolder folder;
    dbserver::LocalServer server(Options(folder.File()));
    const uint16_t port = server.Port();
    std::atomic<int> failed{0};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
      threads.emplace_back([&, c] {
        CURL* curl = curl_easy_init();
        const std::string target = "/" + std::to_string(c) + ".json";
        // The first write claims the child; the timed ones bring its secret.
        const std::string secret = PutRecord(curl, port, target, Record(c, 0)).secret;
        start.wait();
        for (int w = 1; w <= writesEach; ++w) {
          const auto begun = Clock::now();
          if (PutRecord(curl, port, target + "?auth=" + secret + "&print=silent", Record(c, w)).status != 204) ++failed;
          latencies[static_cast<size_t>(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - begun).count());
        }
        curl_easy_cleanup(curl);
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto commitsBefore = server.GetDatabase().Counters().commits;
    const auto begun = Clock::now();
    go.set_value();
    for (auto& thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
    state.SetIterationTime(seconds);
    std::vector<double> all;
    for (auto& each : latencies) all.insert(all.end(), each.begin(), each.end());
    const double writes = static_cast<double>(clients) * writesEach;
    const auto commits = server.GetDatabase().Counters().commits - commitsBefore;
    state.counters["writes/s"] = writes / seconds;
    state.counters["p50_ms"] = Percentile(all, 0.50);
    state.counters["p99_ms"] = Percentile(all, 0.99);
    state.counters["writes/commit"] = writes / static_cast<double>(std::max<uint64_t>(commits, 1));
    state.counters["failed"] = failed.load();
  }
}
BENCHMARK(ServerAckedWrites)->Arg(200)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Listeners read with plain sockets from one thread, as fast as the events come.
void ServerStreamFanOut(benchmark::State& state) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  dbserver::SetLogSink([](const std::string&) {});
  const int listeners = static_cast<int>(state.range(0));
  const int writes = 500;
  for (auto _ : state) {
    BenchFolder folder;
    dbserver::LocalServer server(Options(folder.File()));
    std::vector<int> sockets;
    for (int l = 0; l < listeners; ++l) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(server.Port());
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) state.SkipWithError("connect");
      const std::string request = "GET /.json HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n";
      (void)send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      sockets.push_back(fd);
    }
    while (server.GetService().OpenStreams() < static_cast<size_t>(listeners))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Each listener has heard everything once it has seen the last write's marker.
    std::atomic<int> done{0};
    const std::string marker = "\"crystals\":" + std::to_string(writes);
    std::thread reader([&] {
      std::vector<std::string> tails(sockets.size());
      std::vector<bool> finished(sockets.size(), false);
      std::vector<pollfd> polls;
      for (int fd : sockets) polls.push_back({fd, POLLIN, 0});
      char buffer[1 << 16];
      while (done < listeners) {
        if (poll(polls.data(), polls.size(), 1000) <= 0) break;
        for (size_t i = 0; i < polls.size(); ++i) {
          if (!(polls[i].revents & POLLIN)) continue;
          const ssize_t got = recv(polls[i].fd, buffer, sizeof buffer, 0);
          if (got <= 0) continue;
          tails[i].append(buffer, static_cast<size_t>(got));
          if (!finished[i] && tails[i].find(marker) != std::string::npos) {
            finished[i] = true;
            ++done;
          }
          if (tails[i].size() > 4096) tails[i].erase(0, tails[i].size() - 4096);
        }
      }
    });
    CURL* curl = curl_easy_init();
    const auto begun = Clock::now();
    std::string secret = PutRecord(curl, server.Port(), "/1.json", Record(1, 0)).secret;
    for (int w = 1; w <= writes; ++w)
      PutRecord(curl, server.Port(), "/1.json?print=silent&auth=" + secret, Record(1, w));
    reader.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
    curl_easy_cleanup(curl);
    for (int fd : sockets) close(fd);
    state.SetIterationTime(seconds);
    state.counters["events/s"] = static_cast<double>(done) * (writes + 1) / seconds;
    state.counters["MB/s"] = static_cast<double>(done) * (writes + 1) * static_cast<double>(Record(1, 1).size() + 40) / seconds / 1e6;
    state.counters["listeners_done"] = done.load();
  }
}
BENCHMARK(ServerStreamFanOut)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void ServerMemoryPerPlayer(benchmark::State& state) {
  dbserver::SetLogSink([](const std::string&) {});
  const int players = static_cast<int>(state.range(0));
  for (auto _ : state) {
    BenchFolder folder;
    const size_t before = ResidentBytes();
    dbserver::Store store(folder.File());
    dbserver::Listeners listeners(std::chrono::seconds(30));
    // One client makes every player here: no quota of one address may stop it.
    dbserver::Database database(store, listeners, dbserver::QuotaLimits{0, 0, 0});
    std::atomic<int> refused{0};
    // In rounds, as players come: a queue of all of them at once would measure the queue.
    for (int first = 0; first < players; first += 1000) {
      const int round = std::min(1000, players - first);
      std::atomic<int> left{round};
      std::promise<void> all;
      for (int p = first; p < first + round; ++p) {
        dbserver::Write write;
        write.path = {std::to_string(p)};
        write.value = dbserver::Normalize(dbserver::ParseText(Record(p, 1), 40), 1);
        database.Submit(std::move(write), [&](dbserver::WriteResult result) {
          if (result.outcome != dbserver::WriteResult::Outcome::Done) ++refused;
          if (--left == 0) all.set_value();
        });
      }
      all.get_future().wait();
    }
    malloc_trim(0);
    const size_t after = ResidentBytes();
    state.counters["refused"] = refused.load();
    state.counters["record_bytes"] = static_cast<double>(Record(1, 1).size());
    state.counters["memory_bytes/player"] = (static_cast<double>(after) - static_cast<double>(before)) / players;
    state.counters["file_bytes/player"] = static_cast<double>(FileBytes(folder.File())) / players;
    const auto begun = Clock::now();
    benchmark::DoNotOptimize(database.Read({}).size());
    state.counters["root_read_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
  }
}
BENCHMARK(ServerMemoryPerPlayer)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
