// leaderboard-device: what the online leaderboard costs one device, at a database of N players.
// The real game (the shipped scene, drawn at 1080x1920 in software) speaks to the real
// ballgame-server on loopback through a proxy that counts every byte either way, headers and
// framing included:
//   start      a new player starts: the largest key is asked for, a key claimed, its own child
//              listened to (until the own child has arrived)
//   restart    the same player starts again with its key (until the own child has arrived)
//   open       the leaderboard is tapped: the shown category's top arrives and its rows are drawn;
//              "shown after first byte" runs from the answer's first byte at the device to the end
//              of the frame that draws the rows
//   tab        a second category's tab is tapped, the same way
//   save, top  another player in the shown top saves (its value changes): what reaches the device
//   save, out  a player in no top the device listens to saves
// Game-thread time is what the frames took beyond an idle frame, from the step's start to its end.
//
//   leaderboard-device [--players N] [--shape lean|bench|new|full] [--saves K] [--server PATH]
//                      [--folder DIR] [--rules FILE]
//
// lean records hold only what the board reads (~0.4 KB); bench ones are the screen benchmark's
// (45 levels of one short text, ~6.5 KB); new ones are a new player's record as
// the game writes it, every shipped level's text in it (~28 KB); full ones have played 45 of
// them. --folder keeps the filled database for the next run with the same N and shape.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "board/Game.h"
#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"
#include "online/FireBaseIntegration.h"
#include "online/RankedRecords.h"
#include "online/SuppliedSettings.h"
#include "platform/app/Engine.h"
#include "platform/app/SurfaceBackend.h"
#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "platform/services/Json.h"
#include "platform/services/KeyValueStore.h"
#include "platform/social/SocialNetwork.h"
#include "platform/ui/Button.h"
#include "progress/SavedProgress.h"
#include "progress/Settings.h"
#include "server/Index.h"
#include "server/Store.h"
#include "server/Value.h"
#include "tools/LoopbackSocket.h"
#include "tools/ServerProcess.h"


namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;


double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---- the database ----------------------------------------------------------------------------

// The avatars the game ships, as records name them.
constexpr const char* kAvatars[] = {"001-pandaBear", "002-fox",  "003-owl",  "004-cat",    "005-penguin", "006-rabbit",
                                    "007-frog",      "008-lion", "009-koala", "010-pig", "011-monkey",  "012-tiger"};
constexpr const char* kModes[] = {"clasic", "survive", "gravity", "forever", "h100"};

// Player `key`'s record, its values spread so that few players share one. Player 1 is the best
// of every category, so that the tool knows one player in every top.
class Records {
 public:
  enum class Shape { Lean, Bench, New, Full };
  explicit Records(Shape shape) : shape_(shape) {
    SavedProgress record;
    // Every shipped level with its own text, as the game keeps them in the record (a new
    // player's is ~28 KB); a full record has played the first 45.
    // The screen benchmark's record: 45 levels of one short text (~6.5 KB).
    if (shape == Shape::Bench)
      for (int level = 1; level <= 45; ++level) {
        auto game = std::make_shared<Game>(GameTypes::Main, level, ";;s4;;;s4;;;s4;;\n;s2;;;s2;;s2;;;s2;", true);
        game->SetRecord(level * 37);
        record.mainGames.Set(level, game);
      }
    if (shape == Shape::New || shape == Shape::Full)
      for (int level = 1; level <= 100; ++level) {
        std::ifstream file(engine::Resources::Root() / "Levels" / (std::to_string(level) + ".txt"));
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        record.mainGames.Set(level, std::make_shared<Game>(GameTypes::Main, level, text, true));
      }
    // The lean record keeps only what the board reads, each mode as {level, record, type}.
    if (shape == Shape::Lean) {
      base_ = engine::Json::object();
      for (const char* mode : kModes) base_[mode] = {{"level", 1}, {"record", 0}, {"type", 4}};
    } else {
      base_ = record.ToJsonValue();
    }
  }
  std::string Make(long key, std::mt19937_64& random) const {
    std::uniform_int_distribution<int> score(0, 1000000);
    engine::Json value = base_;
    const auto best = [&] { return key == 1 ? 2000000 : score(random); };
    value["name"] = "Player " + std::to_string(key);
    value["userAvatarName"] = kAvatars[key % 12];
    value["userKey"] = key;
    value["stars"] = best();
    value["mainOpenedGamesCount"] = best();
    for (const char* mode : kModes) value[mode]["record"] = best();
    // Each player's own scores on the levels played.
    if (shape_ == Shape::Full)
      for (auto& game : value["mainGames"]["valueData"])
        if (game["level"].get<int>() <= 45) {
          game["isOpen"] = game["finished"] = true;
          game["record"] = score(random) / 10;
          game["stars"] = 1 + score(random) % 3;
        }
    return value.dump();
  }

 private:
  Shape shape_;
  engine::Json base_;
};

struct Options {
  long players = 1000;
  Records::Shape shape = Records::Shape::New;
  int saves = 20;
  std::string server = ServerBesideThisTool();
  std::string rules = "content/Settings/database.rules.json";
  std::string folder;
};

const char* ShapeName(Records::Shape shape) {
  switch (shape) {
    case Records::Shape::Lean: return "lean";
    case Records::Shape::Bench: return "bench";
    case Records::Shape::New: return "new";
    case Records::Shape::Full: return "full";
  }
  return "";
}

// Fills `file` with players 1..N and their index values, as a long-running server would hold
// them.
void Fill(const std::string& file, const Options& options) {
  const dbserver::RootIndexes indexes(dbserver::IndexRules::FromFile(options.rules).AtRoot());
  dbserver::Store store(file);
  // A new file: there is nothing to index yet.
  store.UseIndexes(indexes.Names(), [](const std::string&, const std::string&) { return std::vector<dbserver::OrderValue>(); });
  const Records records(options.shape);
  std::mt19937_64 random(7);
  std::vector<dbserver::ChildChange> rows;
  for (long key = 1; key <= options.players; ++key) {
    std::string text = records.Make(key, random);
    const dbserver::Value value = dbserver::Value::parse(text);
    rows.push_back({std::to_string(key), std::move(text), "", indexes.ValuesOf(std::to_string(key), &value)});
    if (rows.size() == 20000 || key == options.players) {
      store.Commit(rows);
      rows.clear();
    }
  }
}

// ---- the proxy that counts the device's bytes -------------------------------------------------

class CountingProxy {
 public:
  explicit CountingProxy(uint16_t serverPort) : serverPort_(serverPort) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listen_, 64) != 0)
      throw std::runtime_error("the proxy cannot listen");
    socklen_t length = sizeof address;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    accepting_ = std::thread([this] { Accept(); });
  }
  ~CountingProxy() {
    stop_ = true;
    shutdown(listen_, SHUT_RDWR);
    accepting_.join();
    close(listen_);
    std::lock_guard lock(mutex_);
    for (auto& t : relays_) t.join();
  }
  uint16_t Port() const { return port_; }
  uint64_t Down() const { return down_; }
  uint64_t Up() const { return up_; }
  // When the first byte of an answer reached the device after `since`.
  Clock::time_point FirstByteAfter(Clock::time_point since) {
    std::lock_guard lock(mutex_);
    Clock::time_point first = Clock::time_point::max();
    for (const auto at : firstBytes_)
      if (at >= since) first = std::min(first, at);
    return first;
  }

 private:
  void Accept() {
    while (!stop_) {
      const int device = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (device < 0) continue;
      // Nagle off towards the device as well: a relay that holds its small last pieces until
      // the device acknowledges them (which it may put off for 40 ms) times itself, not the game.
      int yes = 1;
      setsockopt(device, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      const int server = ConnectLoopback(serverPort_);
      if (server < 0) {
        close(device);
        continue;
      }
      std::lock_guard lock(mutex_);
      relays_.emplace_back([this, device, server] { Relay(device, server); });
    }
  }
  // Both ways until either side closes; every answer's first byte after a request is noted.
  void Relay(int device, int server) {
    pollfd polls[2] = {{device, POLLIN, 0}, {server, POLLIN, 0}};
    char buffer[65536];
    bool asked = false;
    while (!stop_) {
      if (poll(polls, 2, 100) <= 0) continue;
      bool closed = false;
      for (int side = 0; side < 2; ++side) {
        if (!(polls[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = recv(polls[side].fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
          closed = true;
          break;
        }
        const int to = side == 0 ? server : device;
        for (ssize_t sent = 0; sent < n;) {
          const ssize_t m = send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
          if (m <= 0) break;
          sent += m;
        }
        if (side == 0) {
          up_ += static_cast<uint64_t>(n);
          asked = true;
        } else {
          down_ += static_cast<uint64_t>(n);
          if (asked) {
            std::lock_guard lock(mutex_);
            firstBytes_.push_back(Clock::now());
          }
          asked = false;
        }
      }
      if (closed) break;
    }
    close(device);
    close(server);
  }

  uint16_t serverPort_, port_ = 0;
  int listen_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> down_{0}, up_{0};
  std::mutex mutex_;
  std::vector<Clock::time_point> firstBytes_;
  std::vector<std::thread> relays_;
  std::thread accepting_;
};

// ---- the device -------------------------------------------------------------------------------

struct Step {
  std::string name;
  double downKb = 0, upKb = 0, gameMs = 0, wallMs = 0, shownMs = -1;
};

class Device {
 public:
  Device(const fs::path& store, uint16_t proxyPort) {
    Settings::UseStore(std::make_shared<engine::KeyValueStore>(store.string()));
    engine::SocialNetwork::SetDataFolder(store.parent_path().string());
    setenv("BALLGAME_DATABASE_URL", ("http://127.0.0.1:" + std::to_string(proxyPort) + "/").c_str(), 1);
    SuppliedSettings::Forget();
    engine = std::make_unique<engine::Engine>(std::make_unique<engine::SurfaceBackend>(1080, 1920));
    engine->LoadScene(engine::Resources::Root() / "Scenes/Main.json");
    Frame();
    if (ButtonActions::dailyGiftsPanel) ButtonActions::dailyGiftsPanel->SetActive(false);
    // The pictures of the menu are made at its first drawings.
    for (int i = 0; i < 5; ++i) Frame();
    MeasureIdle();
  }
  // The median frame of the screen as it is now, with nothing arriving: what a step's frames
  // cost beyond it is the step's.
  void MeasureIdle() {
    std::vector<double> idle;
    for (int i = 0; i < 30; ++i) idle.push_back(Frame());
    std::sort(idle.begin(), idle.end());
    idleMs_ = idle[idle.size() / 2];
  }
  ~Device() {
    engine.reset();
    Settings::UseStore(nullptr);
  }

  // One frame at the display's pace; its own time in ms.
  double Frame() {
    const auto start = Clock::now();
    engine->Frame(1.0f / 60.0f);
    const double ms = Ms(Clock::now() - start);
    if (ms < 1000.0 / 60) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(1000.0 / 60 - ms));
    return ms;
  }
  // Frames until `done` (checked after each), at most `seconds`; the game-thread time beyond idle.
  double RunUntil(const std::function<bool()>& done, double seconds, Clock::time_point* doneAt = nullptr) {
    double beyond = 0;
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
      const auto start = Clock::now();
      engine->Frame(1.0f / 60.0f);
      const auto end = Clock::now();
      beyond += std::max(0.0, Ms(end - start) - idleMs_);
      if (done()) {
        if (doneAt) *doneAt = end;
        return beyond;
      }
      const double ms = Ms(end - start);
      if (ms < 1000.0 / 60) std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(1000.0 / 60 - ms));
    }
    throw std::runtime_error("a step did not finish within " + std::to_string(static_cast<int>(seconds)) + " s");
  }
  void Click(const std::string& path) {
    engine::GameObject* object = engine->GetScene().FindPath(path);
    auto* button = object ? object->GetComponent<engine::Button>() : nullptr;
    if (!button) throw std::runtime_error("no button " + path);
    button->Click();
  }
  double IdleMs() const { return idleMs_; }

  std::unique_ptr<engine::Engine> engine;

 private:
  double idleMs_ = 0;
};

bool OwnChildHeld() {
  const auto& snapshot = FireBaseIntegration::Snapshot();
  if (!snapshot || Settings::GetUserKey() == 0) return false;
  const std::string own = std::to_string(Settings::GetUserKey());
  for (const auto& child : snapshot->Children())
    if (child.key == own) return true;
  return false;
}

// The board shows `category` with its top's rows.
bool Shown(const std::string& category) {
  return ButtonCreator::ratingShown.category == category && ButtonCreator::ratingShown.rows > 1 &&
         !FireBaseIntegration::AwaitingTop(category);
}

// Whether the device holds that player (in a top or as its own child).
bool Held(long key) {
  const std::string name = std::to_string(key);
  for (const auto& child : FireBaseIntegration::Snapshot()->Children())
    if (child.key == name) return true;
  return false;
}

// A remote player's save, straight to the server (not through the device's proxy); the filled
// children have no owner, and the first save makes this tool's secret theirs.
void RemoteSave(uint16_t port, long key, const std::string& record) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) throw std::runtime_error("cannot reach the server");
  const std::string request = "PUT /" + std::to_string(key) + ".json?print=silent HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/json\r\nConnection: close\r\nX-Owner-Secret: remote-player-" +
                              std::to_string(key) + "-secret\r\nContent-Length: " +
                              std::to_string(record.size()) + "\r\n\r\n" + record;
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[4096];
  std::string answer;
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  if (answer.rfind("HTTP/1.1 2", 0) != 0) throw std::runtime_error("a remote save failed: " + answer.substr(0, 200));
}

int Run(const Options& options) {
  const fs::path folder = options.folder.empty() ? fs::temp_directory_path() / ("leaderboard-device-" + std::to_string(getpid()))
                                                 : fs::path(options.folder);
  fs::create_directories(folder);
  const std::string data =
      (folder / ("server-" + std::to_string(options.players) + "-" + ShapeName(options.shape) + ".sqlite")).string();
  if (!fs::exists(data) || options.folder.empty()) {
    fs::remove(data);
    Fill(data, options);
  }
  double recordKb = 0;
  {
    std::mt19937_64 random(7);
    const Records records(options.shape);
    for (long key = 2; key < 102; ++key) recordKb += static_cast<double>(records.Make(key, random).size()) / 1024 / 100;
  }
  // The device's own store and the players' saves change the database: each run starts from a copy.
  const std::string run = (folder / "run.sqlite").string();
  fs::copy_file(data, run, fs::copy_options::overwrite_existing);
  fs::remove(run + "-wal");
  fs::remove(run + "-shm");
  ServerProcess server({options.server, "--port", "0", "--data", run, "--rules", options.rules, "--threads", "4",
                        "--claims-per-minute", "0", "--records-per-address", "0", "--max-database", "0"},
                       (folder / "server.log").string());
  CountingProxy proxy(server.Port());
  const fs::path store = folder / "device.sqlite";
  fs::remove(store);
  engine::Log::SetEcho(false);

  std::vector<Step> steps;
  // One step: its bytes and game-thread time from `start` until `done`.
  auto finish = [&](Step step, uint64_t down, uint64_t up, Clock::time_point start, double gameMs) {
    step.downKb = static_cast<double>(proxy.Down() - down) / 1024;
    step.upKb = static_cast<double>(proxy.Up() - up) / 1024;
    step.gameMs = gameMs;
    step.wallMs = Ms(Clock::now() - start);
    steps.push_back(step);
  };

  double idleMs = 0, menuIdleMs = 0;
  for (int round = 0; round < 2; ++round) {
    const uint64_t down = proxy.Down(), up = proxy.Up();
    const auto start = Clock::now();
    Device device(store, proxy.Port());
    idleMs = menuIdleMs = device.IdleMs();
    const double gameMs = device.RunUntil(OwnChildHeld, 60);
    // Whatever else the start brings (the claim's last answers) has a moment to come.
    double late = 0;
    for (int i = 0; i < 30; ++i) late += std::max(0.0, device.Frame() - idleMs);
    finish({round == 0 ? "start, new player" : "start, returning player"}, down, up, start, gameMs + late);
    if (round == 0) continue;

    // The board, on its first tab (as the menu's button opens it) and on a second.
    for (const int tab : {0, 1}) {
      const std::string category(RankedRecords::kCategories[tab]);
      const uint64_t d = proxy.Down(), u = proxy.Up();
      const auto asked = Clock::now();
      if (tab == 0)
        device.Click("BallGame/MainMenuPanel/Bottom/RatingButton");
      else
        device.engine->GetScene().FindPath("BallGame/RatingPanel/Main/Slider")->GetComponentsInChildren<engine::Button>().at(tab)->Click();
      Clock::time_point shownAt;
      const double gameMs = device.RunUntil([&] { return Shown(category); }, 60, &shownAt);
      Step step{tab == 0 ? "open the board (" + category + ")" : "second tab (" + category + ")"};
      const Clock::time_point first = proxy.FirstByteAfter(asked);
      step.shownMs = first == Clock::time_point::max() ? -1 : Ms(shownAt - first);
      finish(step, d, u, asked, gameMs);
    }

    // Remote saves: the best player of the shown category, then players in no top; measured
    // against an idle frame of the open board.
    device.MeasureIdle();
    idleMs = device.IdleMs();
    const Records records(options.shape);
    std::mt19937_64 random(99);
    for (const bool inTop : {true, false}) {
      const uint64_t d = proxy.Down(), u = proxy.Up();
      const auto start = Clock::now();
      double gameMs = 0;
      for (int i = 0; i < options.saves; ++i) {
        long key = 1;
        while (!inTop && Held(key)) key = 2 + static_cast<long>(random() % static_cast<uint64_t>(options.players - 1));
        engine::Json record = engine::Json::parse(records.Make(key, random));
        if (inTop) record["stars"] = 2000000 + i + 1;
        else for (const char* path : {"stars", "mainOpenedGamesCount"}) record[path] = 0;
        if (!inTop)
          for (const char* mode : kModes) record[mode]["record"] = 0;
        const uint64_t before = proxy.Down();
        RemoteSave(server.Port(), key, record.dump());
        // The change reaches the device within a moment, or (out of every top) never.
        gameMs += device.RunUntil([&] { return !inTop || proxy.Down() > before; }, 10);
        for (int f = 0; f < 6; ++f) gameMs += std::max(0.0, device.Frame() - idleMs);
      }
      Step step{inTop ? "a save in the shown top (per save)" : "a save in no top held (per save)"};
      finish(step, d, u, start, gameMs);
      steps.back().downKb /= options.saves;
      steps.back().upKb /= options.saves;
      steps.back().gameMs /= options.saves;
      steps.back().wallMs /= options.saves;
    }
  }

  std::printf("\n%ld players, %s records of %.2f KB; an idle frame of the menu %.2f ms, of the open board %.2f ms\n\n",
              options.players, ShapeName(options.shape), recordKb, menuIdleMs, idleMs);
  std::printf("| step | device received | device sent | game-thread time | shown after first byte |\n");
  std::printf("|---|---:|---:|---:|---:|\n");
  for (const Step& step : steps) {
    char shown[32] = "";
    if (step.shownMs >= 0) std::snprintf(shown, sizeof shown, "%.1f ms", step.shownMs);
    std::printf("| %s | %.2f KB | %.2f KB | %.2f ms | %s |\n", step.name.c_str(), step.downKb, step.upKb, step.gameMs, shown);
  }
  std::set<std::string> errors;
  for (const auto& entry : engine::Log::Entries())
    if (entry.level == engine::Log::Level::Error) errors.insert(entry.text);
  for (const std::string& error : errors) std::printf("error logged: %s\n", error.c_str());
  fs::remove(run);
  if (options.folder.empty()) fs::remove_all(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (flag == "--help") {
      std::printf("usage: leaderboard-device [--players N] [--shape lean|bench|new|full] [--saves K] [--server PATH] "
                  "[--folder DIR] [--rules FILE]\n");
      return 0;
    }
    if (value.empty()) {
      std::fprintf(stderr, "leaderboard-device: %s needs a value\n", flag.c_str());
      return 2;
    }
    ++i;
    if (flag == "--players") options.players = std::max(2L, std::atol(value.c_str()));
    else if (flag == "--shape" && value == "lean") options.shape = Records::Shape::Lean;
    else if (flag == "--shape" && value == "bench") options.shape = Records::Shape::Bench;
    else if (flag == "--shape" && value == "new") options.shape = Records::Shape::New;
    else if (flag == "--shape" && value == "full") options.shape = Records::Shape::Full;
    else if (flag == "--saves") options.saves = std::max(1, std::atoi(value.c_str()));
    else if (flag == "--server") options.server = value;
    else if (flag == "--folder") options.folder = value;
    else if (flag == "--rules") options.rules = value;
    else {
      std::fprintf(stderr, "leaderboard-device: bad argument %s %s\n", flag.c_str(), value.c_str());
      return 2;
    }
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "leaderboard-device: %s\n", e.what());
    return 1;
  }
}
