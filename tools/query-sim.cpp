// query-sim: the leaderboard's server at scale, on loopback. Fills a data file with N player
// records of the game's own shape (45 played levels, about 7 KB each), each with its owner,
// written straight into the server's store with their index values, as a long-running server
// would hold them; starts
// ballgame-server on it with the shipped rules, opens L query listeners (the seven
// categories' top 100, as devices that opened the leaderboard), then saves players at W writes a
// second for S seconds while one client times top-100 queries. Reports the query latency, what
// the listeners receive per write, the server's memory and CPU, and the bytes of the seven tops
// read once each.
//
//   query-sim [--records N] [--listeners L] [--rate W] [--seconds S] [--jobs J] [--server PATH]
//             [--rules FILE] [--folder DIR [--reuse]]
//
// --reuse starts the server on the data file an earlier run left in --folder (with the same
// --records) instead of filling a new one.
//
// Everything stays on 127.0.0.1 and in a temporary folder; every simulated device shares the one
// loopback address, so the server's limits per address are raised to the listeners' number.
// --jobs (default: the smaller of 4 and the cores) caps the server's HTTP threads and the tool's
// busy threads; the savers, which mostly wait for their answers, are a quarter of the rate (at
// least four per job).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "board/Game.h"
#include "progress/SavedProgress.h"
#include "server/Hashing.h"
#include "server/Index.h"
#include "server/Store.h"
#include "server/Value.h"
#include "tools/LoopbackSocket.h"
#include "tools/ServerProcess.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  long records = 1000000;
  int listeners = 2000;
  int rate = 1000;
  int seconds = 60;
  int jobs = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
  std::string server = ServerBesideThisTool();
  std::string rules = "content/Settings/database.rules.json";
  std::string folder;
  bool reuse = false;  // the data file of an earlier run in --folder, not filled again
};

const char* const kCategoryPaths[] = {"mainOpenedGamesCount", "stars",          "clasic/record", "survive/record",
                                      "gravity/record",       "forever/record", "h100/record"};
constexpr int kTop = 100;

// A player's record as the game stores it after 45 played levels (as the leaderboard benchmark
// makes them), in the database's stored form. Its name, key and seven category values are marks
// in the text, so that a million records are made by joining pieces, not by a JSON writer.
class RecordShape {
 public:
  static constexpr int kSlots = 9;  // the seven categories, the name, the key
  RecordShape() {
    SavedProgress record;
    for (int level = 1; level <= 45; ++level) {
      auto game = std::make_shared<Game>(GameTypes::Main, level, ";;s4;;;s4;;;s4;;\n;s2;;;s2;;s2;;;s2;", true);
      game->SetRecord(level * 37);
      record.mainGames.Set(level, game);
    }
    engine::Json value = record.ToJsonValue();
    value["userAvatarName"] = "004-pandaBear";
    for (int slot = 0; slot < kSlots; ++slot) {
      const std::string mark = Mark(slot);
      if (slot == 7) value["name"] = mark;
      else if (slot == 8) value["userKey"] = mark;
      else if (const std::string path = kCategoryPaths[slot]; path.find('/') == std::string::npos) value[path] = mark;
      else value[path.substr(0, path.find('/'))][path.substr(path.find('/') + 1)] = mark;
    }
    const std::string text = dbserver::Render(dbserver::Normalize(dbserver::ParseText(value.dump(), 40), 1));
    size_t from = 0;
    while (true) {
      size_t at = std::string::npos;
      int slot = -1;
      for (int s = 0; s < kSlots; ++s)
        if (const size_t found = text.find("\"" + Mark(s) + "\"", from); found < at) at = found, slot = s;
      pieces.push_back(text.substr(from, at - from));
      if (slot < 0) break;
      slots.push_back(slot);
      from = at + Mark(slot).size() + 2;
    }
  }
  // The stored text of player `key` with these category values.
  std::string Make(long key, const std::array<long, 7>& values) const {
    std::string out = pieces[0];
    for (size_t i = 0; i < slots.size(); ++i) {
      const int slot = slots[i];
      out += slot < 7 ? std::to_string(values[slot]) : slot == 7 ? dbserver::Quote("Player " + std::to_string(key))
                                                                 : std::to_string(key);
      out += pieces[i + 1];
    }
    return out;
  }

 private:
  static std::string Mark(int slot) { return "@@" + std::to_string(slot) + "@@"; }
  std::vector<std::string> pieces;
  std::vector<int> slots;
};

// Every stored player's secret, known to its device: here made from its key.
std::string SecretOf(long key) { return "query-sim-player-" + std::to_string(key); }

// Values spread so that few players share one.
std::array<long, 7> Values(std::mt19937_64& random) {
  std::uniform_int_distribution<long> score(0, 1000000);
  std::array<long, 7> values{};
  for (long& value : values) value = score(random);
  return values;
}

// The index values of a record with these category values, as the server would find them.
std::vector<dbserver::OrderValue> IndexValues(const dbserver::RootIndexes& indexes, long key,
                                              const std::array<long, 7>& values) {
  dbserver::Value categories = dbserver::Value::object();
  for (int c = 0; c < 7; ++c) {
    const std::string path = kCategoryPaths[c];
    if (path.find('/') == std::string::npos) categories[path] = values[c];
    else categories[path.substr(0, path.find('/'))][path.substr(path.find('/') + 1)] = values[c];
  }
  return indexes.ValuesOf(std::to_string(key), &categories);
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '"' ? std::string("%22") : c == '$' ? std::string("%24") : std::string(1, c);
  return out;
}

std::string TopQuery(int category) {
  return Escaped("orderBy=\"" + std::string(kCategoryPaths[category]) + "\"&limitToLast=" + std::to_string(kTop));
}

bool SendAll(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// One request on a kept connection; the answer's status and body (Content-Length framed).
struct Answer {
  int status = 0;
  std::string headers, body;
};
bool Exchange(int fd, const std::string& method, const std::string& target, const std::string& body, Answer& answer) {
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  if (!SendAll(fd, request)) return false;
  std::string in;
  char buffer[65536];
  size_t headerEnd = std::string::npos;
  size_t length = 0;
  while (true) {
    if (headerEnd == std::string::npos && (headerEnd = in.find("\r\n\r\n")) != std::string::npos) {
      answer.headers = in.substr(0, headerEnd);
      answer.status = std::atoi(answer.headers.c_str() + 9);
      std::string lower = answer.headers;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      const size_t at = lower.find("content-length:");
      length = at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 15, nullptr, 10);
      headerEnd += 4;
    }
    if (headerEnd != std::string::npos && in.size() >= headerEnd + length) {
      answer.body = in.substr(headerEnd, length);
      return true;
    }
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    in.append(buffer, static_cast<size_t>(n));
  }
}

// Devices save at once, each waiting for its answer: enough connections that the rate is not
// held back by each one waiting for its commit (100 ms or more on a busy disk). They mostly wait, so
// they need few cores.
int Savers(const Settings& settings) { return std::max(settings.jobs * 4, settings.rate / 4); }

// The server's arguments: every simulated device comes from the one loopback address.
std::vector<std::string> ServerArguments(const Settings& settings, const std::string& data) {
  const std::string many = std::to_string(settings.listeners + Savers(settings) + 64);
  return {settings.server, "--port", "0", "--data", data, "--rules", settings.rules, "--threads",
          std::to_string(settings.jobs), "--max-connections", many, "--streams-per-client", many,
          "--connections-per-address", many, "--stream-buffer", "67108864",
          // The file is larger than the default size limit.
          "--max-database", "0",
          // Every request's time as the server sees it, from its start to its last byte sent.
          "--log-requests"};
}

// The times of the top-100 reads in the server's log ("GET /.json 200 0.6 ms"; the log leaves
// out query strings, and only the timing client and the device read the root's queries).
std::vector<double> ServerQueryTimes(const std::string& log) {
  std::vector<double> times;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (const size_t at = line.find(" GET /.json 200 "); at != std::string::npos)
      times.push_back(std::atof(line.c_str() + at + 16));
  return times;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

// The listeners, read by a few threads: bytes and events (keep-alives apart) each.
struct Listeners {
  std::vector<int> fds;
  std::vector<std::string> tails;  // the end of the text read so far, for events split between reads
  std::atomic<uint64_t> bytes{0}, events{0}, firstBytes{0};
  std::atomic<bool> stop{false};

  void Read(size_t from, size_t to) {
    std::vector<pollfd> polls;
    for (size_t i = from; i < to; ++i) polls.push_back({fds[i], POLLIN, 0});
    char buffer[65536];
    while (!stop) {
      if (poll(polls.data(), polls.size(), 100) <= 0) continue;
      for (size_t k = 0; k < polls.size(); ++k) {
        if (!(polls[k].revents & POLLIN)) continue;
        const ssize_t n = recv(polls[k].fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0) {
          polls[k].fd = -1;
          continue;
        }
        bytes += static_cast<uint64_t>(n);
        // Events are counted by their first line; the last few bytes are kept for one that a
        // read splits (the stream's chunk framing sits between events).
        std::string& tail = tails[from + k];
        const size_t kept = tail.size();
        tail.append(buffer, static_cast<size_t>(n));
        for (const std::string name : {"event: put\n", "event: patch\n"})
          for (size_t at = 0; (at = tail.find(name, at)) != std::string::npos; ++at)
            if (at + name.size() > kept) ++events;
        tail.erase(0, tail.size() > 12 ? tail.size() - 12 : 0);
      }
    }
  }
};

int Run(const Settings& settings) {
  const std::filesystem::path folder =
      settings.folder.empty() ? std::filesystem::temp_directory_path() / ("query-sim-" + std::to_string(getpid()))
                              : std::filesystem::path(settings.folder);
  std::filesystem::create_directories(folder);
  const std::string data = (folder / "server.sqlite").string();
  if (!settings.reuse) std::filesystem::remove(data);

  // 1. The players, written straight into the store with their index values; `jobs` threads
  // make each transaction's records.
  auto start = Clock::now();
  const RecordShape shape;
  const dbserver::RootIndexes indexes(dbserver::IndexRules::FromFile(settings.rules).AtRoot());
  if (!settings.reuse) {
    dbserver::Store store(data);
    // A new file: there is nothing to index yet.
    store.UseIndexes(indexes.Names(), [](const std::string&, const std::string&) { return std::vector<dbserver::OrderValue>(); });
    constexpr long kBatch = 20000;
    for (long first = 1; first <= settings.records; first += kBatch) {
      const long count = std::min(kBatch, settings.records - first + 1);
      std::vector<dbserver::ChildChange> rows(static_cast<size_t>(count));
      std::vector<std::thread> makers;
      for (int j = 0; j < settings.jobs; ++j)
        makers.emplace_back([&, j] {
          for (long i = j; i < count; i += settings.jobs) {
            const long key = first + i;
            std::mt19937_64 random(static_cast<uint64_t>(key));
            const auto values = Values(random);
            rows[static_cast<size_t>(i)] = {std::to_string(key), shape.Make(key, values),
                                            dbserver::SecretHash(SecretOf(key)), IndexValues(indexes, key, values)};
          }
        });
      for (auto& maker : makers) maker.join();
      store.Commit(rows);
    }
  }
  const double fillSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!settings.reuse)
    std::printf("filled %ld records of %zu bytes in %.1f s\n", settings.records, shape.Make(1, {}).size(), fillSeconds);

  start = Clock::now();
  const std::string serverLog = (folder / "server.log").string();
  ServerProcess server(ServerArguments(settings, data), serverLog);
  std::printf("server started in %.2f s\n",
              std::chrono::duration<double>(Clock::now() - start).count());
  const double idleRss = server.ResidentMb();

  // 2. The seven tops read once each, uncompressed: what a device holds once it has shown every
  // tab (what opening the board costs a device is leaderboard-device's to measure).
  size_t topsBytes = 0;
  double topsMs = 0;
  for (int category = 0; category < 7; ++category) {
    const int fd = ConnectLoopback(server.Port());
    Answer answer;
    const auto asked = Clock::now();
    if (fd < 0 || !Exchange(fd, "GET", "/.json?" + TopQuery(category), "", answer) || answer.status != 200)
      throw std::runtime_error("a top-100 query failed: " + answer.body);
    topsMs += std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
    topsBytes += answer.body.size();
    close(fd);
  }

  // 3. The listeners.
  Listeners listeners;
  for (int i = 0; i < settings.listeners; ++i) {
    const int fd = ConnectLoopback(server.Port());
    if (fd < 0) throw std::runtime_error("listener " + std::to_string(i) + " could not connect");
    SendAll(fd, "GET /.json?" + TopQuery(i % 7) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
    listeners.fds.push_back(fd);
  }
  listeners.tails.resize(listeners.fds.size());
  const int readers = std::max(1, settings.jobs / 2);
  std::vector<std::thread> reading;
  for (int r = 0; r < readers; ++r)
    reading.emplace_back([&, r] {
      listeners.Read(listeners.fds.size() * r / readers, listeners.fds.size() * (r + 1) / readers);
    });
  // Their first events: every listener's result.
  while (listeners.events < static_cast<uint64_t>(settings.listeners)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A first event's header comes before its result's bytes: wait for the last of them.
  for (uint64_t before = 0; before != listeners.bytes;) {
    before = listeners.bytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  const uint64_t firstEvents = listeners.events, firstBytes = listeners.bytes;
  const double listenRss = server.ResidentMb(), listenCpu = server.CpuSeconds();
  std::printf("%d listeners have their results: %.1f MB in all\n", settings.listeners, firstBytes / 1e6);

  // 4. The saves, and a client timing the top-100 query meanwhile.
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> writes{0}, failed{0};
  std::vector<double> queryMs;
  std::mutex saveMutex;
  std::vector<double> saveMs;  // from a save's request to its answer
  std::thread timer([&] {
    const int fd = ConnectLoopback(server.Port());
    while (!stop) {
      Answer answer;
      const auto asked = Clock::now();
      if (!Exchange(fd, "GET", "/.json?" + TopQuery(1), "", answer)) break;
      queryMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd);
  });
  const int writers = Savers(settings);
  const auto loadStart = Clock::now();
  std::vector<std::thread> writing;
  for (int w = 0; w < writers; ++w)
    writing.emplace_back([&, w] {
      // Seeded anew each run: a run on a reused file saves players values they do not hold yet.
      std::mt19937_64 random(std::random_device{}() + static_cast<uint64_t>(w));
      std::uniform_int_distribution<long> player(1, settings.records);
      int fd = ConnectLoopback(server.Port());
      const double interval = static_cast<double>(writers) / settings.rate;
      for (long n = 0; !stop; ++n) {
        std::this_thread::sleep_until(loadStart + std::chrono::duration_cast<Clock::duration>(
                                                      std::chrono::duration<double>(interval * static_cast<double>(n))));
        // Each writer saves its own share of the players, as devices save their own.
        long key = player(random);
        key -= (key % writers) - w;
        if (key < 1 || key > settings.records) continue;
        Answer answer;
        const std::string target = "/" + std::to_string(key) + ".json?auth=" + SecretOf(key);
        const auto asked = Clock::now();
        // A save as play makes one: the record as it was filled, with one category's value new.
        std::mt19937_64 filled(static_cast<uint64_t>(key));
        std::array<long, 7> values = Values(filled);
        values[random() % values.size()] = Values(random)[0];
        const bool saved = Exchange(fd, "PUT", target, shape.Make(key, values), answer) && answer.status == 200;
        {
          std::lock_guard lock(saveMutex);
          saveMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - asked).count());
        }
        if (!saved) {
          if (failed++ == 0) std::fprintf(stderr, "query-sim: a save failed: %d %s\n", answer.status, answer.body.c_str());
          close(fd);
          fd = ConnectLoopback(server.Port());
          continue;
        }
        ++writes;
      }
      close(fd);
    });
  std::this_thread::sleep_for(std::chrono::seconds(settings.seconds));
  stop = true;
  for (auto& t : writing) t.join();
  timer.join();
  const double loadSeconds = std::chrono::duration<double>(Clock::now() - loadStart).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last events arrive
  const double loadRss = server.ResidentMb(), loadCpu = server.CpuSeconds();
  listeners.stop = true;
  for (auto& t : reading) t.join();
  for (int fd : listeners.fds) close(fd);

  const double eventsPerWrite = static_cast<double>(listeners.events - firstEvents) / std::max<uint64_t>(writes, 1);
  const double bytesPerWrite = static_cast<double>(listeners.bytes - firstBytes) / std::max<uint64_t>(writes, 1);
  std::printf("\n| | |\n|---|---|\n");
  std::printf("| records | %ld |\n| query listeners | %d (7 categories' top %d) |\n", settings.records, settings.listeners, kTop);
  std::printf("| saves | %llu in %.1f s (%.0f/s), %llu failed |\n", static_cast<unsigned long long>(writes.load()), loadSeconds,
              writes / loadSeconds, static_cast<unsigned long long>(failed.load()));
  std::printf("| top-100 query during the saves | p50 %.2f ms, p99 %.2f ms (%zu queries) |\n", Percentile(queryMs, 0.5),
              Percentile(queryMs, 0.99), queryMs.size());
  std::printf("| a save from its request to its answer | p50 %.1f ms, p99 %.1f ms |\n", Percentile(saveMs, 0.5),
              Percentile(saveMs, 0.99));
  const std::vector<double> served = ServerQueryTimes(serverLog);
  std::printf("| the same, as the server timed them | p50 %.2f ms, p99 %.2f ms |\n", Percentile(served, 0.5),
              Percentile(served, 0.99));
  std::printf("| events per save, all listeners | %.3f (%.0f bytes, keep-alives included) |\n", eventsPerWrite, bytesPerWrite);
  std::printf("| server memory | %.0f MB loaded, %.0f MB with the listeners, %.0f MB after the saves |\n", idleRss, listenRss,
              loadRss);
  std::printf("| server CPU during the saves | %.2f cores |\n", (loadCpu - listenCpu) / loadSeconds);
  std::printf("| the seven tops read once each, uncompressed | %zu bytes, %.1f ms for the seven answers |\n",
              topsBytes, topsMs);
  std::printf("| jobs | %d (server threads), %d listener readers, %d writers |\n", settings.jobs, readers, writers);
  if (settings.folder.empty()) std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (flag == "--reuse") {
      settings.reuse = true;
      continue;
    }
    if (flag == "--help") {
      std::printf("usage: query-sim [--records N] [--listeners L] [--rate W] [--seconds S] [--jobs J] [--server PATH] "
                  "[--rules FILE] [--folder DIR [--reuse]]\n");
      return 0;
    }
    if (value.empty()) {
      std::fprintf(stderr, "query-sim: %s needs a value\n", flag.c_str());
      return 2;
    }
    ++i;
    if (flag == "--records") settings.records = std::max(1L, std::atol(value.c_str()));
    else if (flag == "--listeners") settings.listeners = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--rate") settings.rate = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--seconds") settings.seconds = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--jobs") settings.jobs = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--server") settings.server = value;
    else if (flag == "--rules") settings.rules = value;
    else if (flag == "--folder") settings.folder = value;
    else {
      std::fprintf(stderr, "query-sim: unknown argument %s\n", flag.c_str());
      return 2;
    }
  }
  // Every listener holds a descriptor.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    return Run(settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "query-sim: %s\n", e.what());
    return 1;
  }
}
