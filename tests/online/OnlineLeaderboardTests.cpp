// The game against our realtime database server on a free loopback port: the user key, the
// uploads, other players, a dropped stream, the owner secret, and a server that is gone, late
// or talking nonsense.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "online/FireBaseIntegration.h"
#include "online/SuppliedSettings.h"
#include "platform/scene/Resources.h"
#include "server/LocalServer.h"
#include "tests/gameplay/PlayFieldFixture.h"

// Handed to the spawned players, so that they inherit the database address which the fixture puts
// in the environment.
extern char** environ;

namespace {

using nlohmann::json;

// A loopback port nothing listens on (taken from the system and given back).
uint16_t FreePort() {
  // The address is bound with port 0, which lets the system choose a free one. getsockname then
  // tells which it was.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Called by curl once for each piece of the body, so it appends. Returning any other number than
// the bytes received would make curl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A foreign client of the server: libcurl, as any other device would speak to it.
struct Answer {
  // Stays 0 when the transfer itself fails, so comparing with 200 also catches a server that did
  // not answer.
  long status = 0;
  std::string body;
};
// Blocks the calling thread for up to ten seconds. Called from a test, it means that no game
// frames run until the answer is in.
Answer Request(const std::string& method, const std::string& url, const std::string& body = "") {
  Answer answer;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Names the method outright, because giving a body would otherwise turn the request into a POST.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  // curl keeps this pointer and does not copy the text. The body belongs to the caller and
  // outlives the transfer.
  if (!body.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_cleanup(curl);
  return answer;
}

std::string PlayerRecord(const std::string& name, int stars) {
  return json{{"name", name}, {"userAvatarName", "002-fox"}, {"stars", stars}}.dump();
}

// A record as the database holds it: like the hosted database, it keeps no empty list or
// object (and no null), and orders members its own way.
json AsStored(const std::string& record) {
  // Works from the inside out, so a container that becomes empty by the stripping is dropped as
  // well. `{"a": [], "b": {"c": null}, "d": 1}` becomes `{"d": 1}`: b is first reduced to an empty
  // object and then left out. It is a std::function because the lambda has to call itself.
  std::function<json(const json&)> strip = [&](const json& value) -> json {
    if (!value.is_structured()) return value;
    json out = value.is_object() ? json::object() : json::array();
    for (auto it = value.begin(); it != value.end(); ++it) {
      json member = strip(*it);
      if (member.is_null() || (member.is_structured() && member.empty())) continue;
      if (value.is_object())
        out[it.key()] = member;
      else
        out.push_back(member);
    }
    return out;
  };
  // The result is a parsed value and not text, so comparing two of them ignores the order of an
  // object's members.
  return strip(json::parse(record));
}

}  // namespace

// The server starts, and the game's settings point at it, before the game's scene is loaded.
class ServerFirst {
 protected:
  explicit ServerFirst(bool start) : port(FreePort()) {
    setenv("BALLGAME_DATABASE_URL", Base().c_str(), 1);
    SuppliedSettings::Forget();
    if (start) Start();
  }
  ~ServerFirst() {
    server.reset();
    unsetenv("BALLGAME_DATABASE_URL");
    SuppliedSettings::Forget();
  }
  void Start() {
    dbserver::ServerOptions options;
    options.dataFile = data / "database.sqlite";
    options.http.port = port;
    options.http.threads = 2;
    options.quotas = {.claimsPerMinute = 0, .recordsPerAddress = 0};  // many players on one address here
    options.keepAlive = std::chrono::milliseconds(300);
    // The game's shipped indexes, as the scripts give them to the server.
    options.rulesFile = engine::Resources::Root() / "Settings/database.rules.json";
    server = std::make_unique<dbserver::LocalServer>(options);
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

  // Declared before the server, so the folder with the database file is removed after the server
  // is gone.
  engine_test::TempFolder data;
  uint16_t port;
  std::unique_ptr<dbserver::LocalServer> server;
};

class OnlineTest : public ServerFirst, public PlayFieldTest {
 protected:
  explicit OnlineTest(bool start = true) : ServerFirst(start) {}

  // Frames at their real pace until `done`, for at most `seconds` of wall time.
  bool Await(const std::function<bool()>& done, double seconds = 15) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  // As the leaderboard does once it shows that category: its top is listened to.
  bool Ranked(const std::string& name, const std::string& type = "stars") {
    FireBaseIntegration::ListenToRankings(type);
    for (const auto& entry : FireBaseIntegration::GetSortedUsers(type))
      if (entry.name == name) return true;
    return false;
  }
  std::string Stored(int key) { return Request("GET", Base() + std::to_string(key) + ".json").body; }
  // Other players 1..count, from a few clients at once (the server commits their writes together).
  void PutPlayers(int count, const std::function<json(int)>& record) {
    std::atomic<int> next{1}, failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
      clients.emplace_back([&] {
        for (int key; (key = next++) <= count;)
          failed += Request("PUT", Base() + std::to_string(key) + ".json", record(key).dump()).status != 200;
      });
    for (auto& client : clients) client.join();
    ASSERT_EQ(failed, 0);
  }
};

TEST_F(OnlineTest, TheFirstValueClaimsAKeyAndEverySaveUploadsTheRecordAsStored) {
  // The key cannot be there at once: it is claimed after the database's first value has arrived,
  // which takes frames and real time. A user key of 0 means that none has been claimed.
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; })) << "no key claimed";
  EXPECT_EQ(Settings::GetUserKey(), 1) << "an empty database gives the first key, never 0";
  EXPECT_EQ(json::parse(Saved())["userKey"], 1) << "the claimed key is saved at once";
  // The secret is kept in a stored value of its own, and the saved record is searched for its text
  // to show that it did not get in.
  ASSERT_TRUE(Settings::GetStoredValue(FireBaseIntegration::kOwnerSecretKey));
  EXPECT_EQ(Saved().find(*Settings::GetStoredValue(FireBaseIntegration::kOwnerSecretKey)), std::string::npos)
      << "the owner secret stays out of the record";

  Settings::AddCrystals(345);
  // Saving starts the upload without waiting for it, so the stored record is fetched again after
  // each frame until it matches the saved one.
  Settings::SaveSettings();
  // The database keeps the record's members in its own order and drops empty lists.
  ASSERT_TRUE(Await([&] { return json::parse(Stored(1)) == AsStored(Saved()); })) << Stored(1);
}

TEST_F(OnlineTest, AKeyTakenByAnotherPlayerIsPassedOver) {
  // Three players are there already, and the next free number is 4.
  for (int key : {1, 2, 3}) ASSERT_EQ(Request("PUT", Base() + std::to_string(key) + ".json", PlayerRecord("P" + std::to_string(key), key)).status, 200);
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; }));
  EXPECT_EQ(Settings::GetUserKey(), 4);
  // Both names have to be in the same ranking, which shows that the game's own upload and the
  // earlier players arrive through one database.
  EXPECT_TRUE(Await([&] { return Ranked(Settings::GetName()) && Ranked("P3"); }));
}

TEST_F(OnlineTest, TwoGamesOnTwoDevicesGetTwoKeysAndBothRank) {
  std::vector<pid_t> players;
  std::vector<std::string> outputs(2);
  std::vector<std::string> files;
  for (int i = 0; i < 2; ++i) {
    // Each player is a separate process with its own store, as on a device of its own. Its output
    // goes to a file that is read once it has ended.
    files.push_back(data / ("player" + std::to_string(i) + ".out"));
    const std::string store = data / ("device" + std::to_string(i) + ".sqlite");
    const std::string name = "Device" + std::to_string(i);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as descriptor 1, so whatever the player prints to standard output lands
    // there.
    posix_spawn_file_actions_addopen(&actions, 1, files.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Two players of the database besides this test's own.
    std::string program = LEADERBOARD_PLAYER_PROGRAM;
    // The argument list must end in a null pointer. The casts are needed because posix_spawn takes
    // its arguments as non-const strings.
    char* argv[] = {program.data(), const_cast<char*>(store.c_str()), const_cast<char*>(name.c_str()),
                    const_cast<char*>("3"), const_cast<char*>("60"), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so 0 means that the process was started.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    players.push_back(pid);
  }
  // waitpid with WNOHANG returns 0 while the player is running, so the frames go on. Once it has
  // ended, the call returns its id and collects it. Await then returns at once and does not ask a
  // second time.
  for (size_t i = 0; i < players.size(); ++i) {
    int status = 0;
    // The game thread keeps running meanwhile, so that this player ranks too.
    ASSERT_TRUE(Await([&] { return waitpid(players[i], &status, WNOHANG) == players[i]; }, 90));
    // The exit code means something only if the process ended by itself, so that is tested first.
    // A player killed by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "player " << i;
  }
  std::vector<int> keys;
  for (const auto& file : files) {
    int key = 0;
    char ranking[4096] = {};
    FILE* in = std::fopen(file.c_str(), "r");
    ASSERT_NE(in, nullptr);
    // The width of 4095 leaves room for the closing zero in the 4096 bytes. The text read by `%s`
    // ends at the first white space, so both names must stand in one unbroken word. The 2 says
    // that key and ranking were both read.
    ASSERT_EQ(std::fscanf(in, "key %d\nranking %4095s", &key, ranking), 2);
    std::fclose(in);
    keys.push_back(key);
    EXPECT_NE(std::string(ranking).find("Device0"), std::string::npos) << ranking;
    EXPECT_NE(std::string(ranking).find("Device1"), std::string::npos) << ranking;
  }
  // Together the three comparisons cover each pair of the three players, this test's own included.
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_NE(keys[0], Settings::GetUserKey());
  EXPECT_NE(keys[1], Settings::GetUserKey());
}

TEST_F(OnlineTest, AStreamTheServerDropsIsResumed) {
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; }));
  server.reset();  // the server goes away, and comes back on the same port with the same data
  Step();
  Start();
  ASSERT_EQ(Request("PUT", Base() + "40.json", PlayerRecord("Late", 99)).status, 200);
  EXPECT_TRUE(Await([&] { return Ranked("Late"); }, 45)) << "the stream was not opened again";
  EXPECT_TRUE(Await([&] { return Ranked(Settings::GetName()); })) << "the player's own record survived the restart";
}

TEST_F(OnlineTest, RankingsFromTheLiveDatabase) {
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; }));
  const std::string classic = R"(,"clasic":{"type":4,"level":1,"record":)";
  ASSERT_EQ(Request("PUT", Base() + "10.json", R"({"name":"Ann","stars":7,"mainOpenedGamesCount":3)" + classic + "50}}").status, 200);
  ASSERT_EQ(Request("PUT", Base() + "11.json", R"({"name":"Ben","stars":7,"mainOpenedGamesCount":9)" + classic + "20}}").status, 200);
  auto names = [](const std::vector<RatingEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
      if (e.name == "Ann" || e.name == "Ben") out.push_back(e.name);
    return out;
  };
  // Each category's top comes on its own stream: all of them hold both players in the end.
  ASSERT_TRUE(Await([&] {
    for (const char* type : {"stars", "mainGame", "clasic"})
      if (!Ranked("Ann", type) || names(FireBaseIntegration::GetSortedUsers(type)).size() != 2) return false;
    return true;
  }));
  EXPECT_EQ(names(FireBaseIntegration::GetSortedUsers("stars")), (std::vector<std::string>{"Ben", "Ann"}))
      << "equal stars: the later child first";
  EXPECT_EQ(names(FireBaseIntegration::GetSortedUsers("mainGame")), (std::vector<std::string>{"Ben", "Ann"}));
  EXPECT_EQ(names(FireBaseIntegration::GetSortedUsers("clasic")), (std::vector<std::string>{"Ann", "Ben"}));
  EXPECT_EQ(names(FireBaseIntegration::GetSortedUsers("mainGames")), (std::vector<std::string>{"Ben", "Ann"}))
      << "an unlisted category ranks by stars";
  EXPECT_EQ(&FireBaseIntegration::GetSortedUsers("stars"), &FireBaseIntegration::GetSortedUsers("h100"));
}

TEST_F(OnlineTest, TheDeviceHoldsEachCategorysTopAndItsOwnPlaceOnlyWhenOnIt) {
  constexpr int kOthers = 150;
  PutPlayers(kOthers, [](int key) { return json{{"name", "P" + std::to_string(key)}, {"mainOpenedGamesCount", key}}; });
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; }));
  EXPECT_EQ(Settings::GetUserKey(), kOthers + 1) << "the key after the largest";
  EXPECT_TRUE(Await([] { return FireBaseIntegration::Snapshot()->ChildrenCount() == 1; }))
      << "before the board opens, only its own child";

  FireBaseIntegration::ListenToRankings("mainGame");
  ASSERT_TRUE(Await([&] {
    const auto& best = FireBaseIntegration::GetSortedUsers("mainGame");
    return best.size() == 100 && best.front().value == 150 && best.back().value == 51;
  })) << "the top 100, best first";
  EXPECT_EQ(FireBaseIntegration::OwnPlace(), 0u) << "a player with one level open is not on it";
  EXPECT_LT(FireBaseIntegration::Snapshot()->ChildrenCount(), kOthers) << "the device never holds the whole database";

  Settings::GetProgress().mainOpenedGamesCount = 120;
  Settings::SaveSettings();
  EXPECT_TRUE(Await([] {
    FireBaseIntegration::GetSortedUsers("mainGame");
    return FireBaseIntegration::OwnPlace() == 31;
  })) << "its save brings it onto the board at its place";
  EXPECT_EQ(FireBaseIntegration::GetSortedUsers("mainGame").size(), 100u) << "and the one it pushed off leaves";
}

// A tab's top is listened to from the first time the tab is shown, and until it arrives the tab
// ranks nothing rather than the players of the tops already held.
TEST_F(OnlineTest, EachTabListensToItsOwnTopFromWhenItIsFirstShown) {
  constexpr int kOthers = 150;
  // The best by levels are the worst by stars.
  PutPlayers(kOthers, [&](int key) {
    return json{{"name", "P" + std::to_string(key)}, {"mainOpenedGamesCount", key}, {"stars", kOthers + 1 - key}};
  });
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0 && FireBaseIntegration::Snapshot(); }));
  dbserver::Service& service = server->GetService();
  EXPECT_TRUE(Await([&] { return service.OpenStreams() == 1; })) << "at start only its own child is listened to";

  FireBaseIntegration::ListenToRankings("mainGame");
  FireBaseIntegration::ListenToRankings("mainGame");
  ASSERT_TRUE(Await([] { return FireBaseIntegration::GetSortedUsers("mainGame").size() == 100; }));
  EXPECT_EQ(service.OpenStreams(), 2u) << "one tab shown, twice: one more listener";
  EXPECT_FALSE(FireBaseIntegration::AwaitingTop("mainGame"));

  FireBaseIntegration::ListenToRankings("stars");
  EXPECT_TRUE(FireBaseIntegration::AwaitingTop("stars"));
  EXPECT_TRUE(FireBaseIntegration::GetSortedUsers("stars").empty())
      << "the levels top ranked by stars is not the stars top";
  ASSERT_TRUE(Await([] {
    const auto& best = FireBaseIntegration::GetSortedUsers("stars");
    return best.size() == 100 && best.front().name == "P1" && best.back().name == "P100";
  })) << "the stars top, once it arrives";
  EXPECT_EQ(service.OpenStreams(), 3u);
  EXPECT_EQ(FireBaseIntegration::GetSortedUsers("mainGame").front().name, "P150") << "each tab keeps its own top";
}

TEST_F(OnlineTest, TheDeviceChoosesItsSecretAndNoOtherSecretWritesItsRecord) {
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; }));
  const int key = Settings::GetUserKey();
  const std::string secret = *Settings::GetStoredValue(FireBaseIntegration::kOwnerSecretKey);
  EXPECT_EQ(secret.size(), 32u);
  ASSERT_TRUE(Await([&] { return json::parse(Stored(key))["name"] == Settings::GetName(); }));
  EXPECT_EQ(Request("PUT", Base() + std::to_string(key) + ".json?auth=0123456789abcdef0123", "{}").status, 401);
  EXPECT_EQ(Request("PUT", Base() + std::to_string(key) + "/stars.json?auth=" + secret, "5").status, 200)
      << "the server holds the device's own secret";
}

// The claim was stored but its answer never reached the device: the device tries the same key
// with its secret alone and finds the child its own, rather than leaving it behind.
TEST_F(OnlineTest, AClaimWhoseAnswerWasLostIsFoundOwnOnTheSameKey) {
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; }));
  const int key = Settings::GetUserKey();
  ASSERT_EQ(Request("PUT", Base() + "40.json", R"({"name":"Other"})").status, 200);
  for (const auto& [pending, expected] : std::vector<std::pair<int, int>>{{key, key}, {40, 41}}) {
    SCOPED_TRACE("pending claim of " + std::to_string(pending));
    Settings::SetStoredValue(FireBaseIntegration::kPendingClaimKey, std::to_string(pending));
    // A refused upload starts a claim, which finds the pending one first.
    FireBaseIntegration::UploadRefused(Settings::GetUserKey());
    ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; }));
    EXPECT_EQ(Settings::GetUserKey(), expected) << "another player's child is passed over";
    EXPECT_EQ(Settings::GetStoredValue(FireBaseIntegration::kPendingClaimKey), "");
  }
  EXPECT_EQ(json::parse(Stored(40))["name"], "Other");
  // The refusals that started the claims are the only errors.
  for (const std::string& error : Errors()) EXPECT_NE(error.find("refused this player's record"), std::string::npos) << error;
  engine::Log::Clear();
}

// The child is freed on the server (deleted, or missing from a restored file): the next save
// makes it again with the same secret, and the saves after it land as well.
TEST_F(OnlineTest, AFreedChildIsMadeAgainByTheNextSave) {
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; }));
  const int key = Settings::GetUserKey();
  const std::string secret = *Settings::GetStoredValue(FireBaseIntegration::kOwnerSecretKey);
  ASSERT_EQ(Request("DELETE", Base() + std::to_string(key) + ".json?auth=" + secret).status, 200);
  for (const int crystals : {11, 22}) {
    Settings::AddCrystals(crystals);
    Settings::SaveSettings();
    ASSERT_TRUE(Await([&] { return Stored(key) != "null" && json::parse(Stored(key)) == AsStored(Saved()); }))
        << Stored(key);
  }
  EXPECT_EQ(Settings::GetUserKey(), key);
}

// A restored database where another player holds this player's key: the upload is refused,
// logged once, and the record goes under a key newly claimed.
TEST_F(OnlineTest, AnUploadRefusedIsLoggedOnceAndSentAgainUnderANewKey) {
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; }));
  const int key = Settings::GetUserKey();
  const std::string secret = *Settings::GetStoredValue(FireBaseIntegration::kOwnerSecretKey);
  ASSERT_EQ(Request("DELETE", Base() + std::to_string(key) + ".json?auth=" + secret).status, 200);
  ASSERT_EQ(Request("PUT", Base() + std::to_string(key) + ".json", R"({"name":"Other"})").status, 200);

  Settings::SetName("Mine");
  Settings::SaveSettings();
  Settings::SaveSettings();
  ASSERT_TRUE(Await([&] { return Settings::GetUserKey() != key && Settings::GetUserKey() != 0; }));
  const int moved = Settings::GetUserKey();
  ASSERT_TRUE(Await([&] { return Stored(moved) != "null" && json::parse(Stored(moved))["name"] == "Mine"; }));
  EXPECT_EQ(json::parse(Stored(key))["name"], "Other") << "the other player's record is untouched";
  EXPECT_EQ(json::parse(Saved())["userKey"], moved);
  size_t refusals = 0;
  for (const auto& entry : engine::Log::Entries())
    refusals += entry.level == engine::Log::Level::Error && entry.text.find("refused this player's record") != std::string::npos;
  EXPECT_EQ(refusals, 1u) << "logged once";
  engine::Log::Clear();
}

// The server is not there when the game starts: the game plays and saves offline, and once
// the server comes up it claims its key and uploads.
class OfflineFirstTest : public OnlineTest {
 protected:
  OfflineFirstTest() : OnlineTest(false) {}
};

TEST_F(OfflineFirstTest, TheGameRunsOfflineAndUploadsOnceTheServerIsThere) {
  // Lets the game run for a second against a port where nobody answers, so that its first attempts
  // fail before the checks.
  Await([] { return false; }, 1);
  EXPECT_EQ(Settings::GetUserKey(), 0);
  Settings::AddCrystals(77);
  Settings::SaveSettings();
  EXPECT_EQ(json::parse(Saved())["crystals"], 77) << "saves go to the device as ever";

  Start();
  // The game has to reach the server by its own retries: nothing here tells it that the server is
  // up.
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; }, 45)) << "the late server was never reached";
  Settings::SaveSettings();
  EXPECT_TRUE(Await([&] { return json::parse(Stored(Settings::GetUserKey())) == AsStored(Saved()); }));
}

// A "server" that answers every request with nonsense.
class GarbageServerTest : public OnlineTest {
 protected:
  // The real server is not started, which leaves the port free for the listener below.
  GarbageServerTest() : OnlineTest(false) {}
  void SetUp() override {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    listen(listener, 16);
    // Answers on a thread of its own, since accept blocks and the test's thread has to run the
    // game.
    talker = std::thread([this] {
      // Three kinds of nonsense: an event stream with broken JSON, unclosed arrays and a text
      // where a record belongs; a proper HTTP header with five bytes that are not text; and bytes
      // that are not HTTP. None contains a zero byte, so strlen gives the full length.
      const char* answers[] = {
          "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n\r\nevent: put\ndata: {not json\n\nevent: patch\n"
          "data: {\"path\":\"/\",\"data\":[[[[\n\nevent: put\ndata: {\"path\":\"/7\",\"data\":\"not a record\"}\n\n",
          "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n\x01\x02\x03\xff\xfe",
          "\xff\xfe garbage, not HTTP at all\r\n\r\n",
      };
      int n = 0;
      while (!stop) {
        const int client = accept(listener, nullptr, nullptr);
        // accept fails once TearDown has shut the listener down, and that ends the loop.
        if (client < 0) break;
        char buffer[4096];
        // Takes what has arrived of the request and does not wait for more, so a client that sends
        // nothing cannot hold up the thread.
        recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
        const char* answer = answers[n++ % 3];
        // If the game has already closed the connection, MSG_NOSIGNAL turns the failure into a
        // return value. Otherwise SIGPIPE would end the whole test program.
        send(client, answer, std::strlen(answer), MSG_NOSIGNAL);
        close(client);
      }
    });
  }
  void TearDown() override {
    // The order matters: the flag is set first, then the shutdown wakes a thread waiting in
    // accept, and then it can be joined. Joining first could wait forever, and a thread not joined
    // would end the program when its object is destroyed.
    stop = true;
    shutdown(listener, SHUT_RDWR);
    close(listener);
    talker.join();
    // Errors about the nonsense are expected here; the game's own state is checked in the test.
  }
  int listener = -1;
  // Atomic because the test's thread writes it while the talker reads it.
  std::atomic<bool> stop{false};
  std::thread talker;
};

TEST_F(GarbageServerTest, NonsenseFromTheServerNeitherStopsTheGameNorTouchesTheRecord) {
  // Two seconds of frames give the game time to connect and be answered with the nonsense before
  // its state is checked.
  Await([] { return false; }, 2);
  EXPECT_EQ(Settings::GetUserKey(), 0) << "no key from a server that never answered properly";
  Settings::AddCrystals(12);
  Settings::SaveSettings();
  EXPECT_EQ(json::parse(Saved())["crystals"], 12);
  // The game still plays: a level starts and a volley flies.
  SetBalls(1);
  StartLevel(1, ";;;;;s1");
  FireUp();
  EXPECT_TRUE(RunUntil([&] { return !controller->Playing(); }, 20));
}

TEST_F(OnlineTest, AKeyOnceClaimedStaysHoweverTheDatabaseGrows) {
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() != 0; }));
  const int key = Settings::GetUserKey();
  for (int other : {2, 3, 4, 5}) ASSERT_EQ(Request("PUT", Base() + std::to_string(other) + ".json", PlayerRecord("O", other)).status, 200);
  FireBaseIntegration::ListenToRankings("stars");
  ASSERT_TRUE(Await([] { return FireBaseIntegration::Snapshot() && FireBaseIntegration::Snapshot()->ChildrenCount() == 5; }));
  EXPECT_EQ(Settings::GetUserKey(), key);
}

TEST_F(OnlineTest, PushMessagesAreLoggedByTheirSenderAndTheTokenIsNot) {
  ASSERT_TRUE(Await([] { return engine::Log::Contains("Received Registration Token: "); }));
  for (const auto& e : engine::Log::Entries()) {
    if (e.text.rfind("Received Registration Token: ", 0) == 0) {
      EXPECT_EQ(e.text, "Received Registration Token: ");
    }
  }
  engine::net::PushMessaging::Deliver({"sender-42", "hello"});
  EXPECT_TRUE(Await([] { return engine::Log::Contains("Received a new message from: sender-42"); }));
}

// Settings that name no usable database: the error line, and the game runs offline.
class BadAddressFirst {
 protected:
  // An address with a scheme the database does not use. As with ServerFirst, it has to be set
  // before the game reads its settings.
  BadAddressFirst() {
    setenv("BALLGAME_DATABASE_URL", "ftp://example.org/", 1);
    SuppliedSettings::Forget();
  }
  ~BadAddressFirst() {
    unsetenv("BALLGAME_DATABASE_URL");
    SuppliedSettings::Forget();
  }
};

// The address class comes first among the bases, so the game is built with the bad address in
// place and is gone before the variable is removed.
class BadDatabaseAddressTest : public BadAddressFirst, public PlayFieldTest {
 protected:
  void TearDown() override {}  // the error line is what this test expects
};

TEST_F(BadDatabaseAddressTest, TheCheckNamesTheFailureAndTheGameStaysOffline) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // The check's result comes after some frames, so the loop runs them until the line appears at
  // error level or 15 seconds have passed. The same search is repeated below because the loop may
  // also end by the deadline.
  while (!engine::Log::Contains("Could not resolve all Firebase dependencies: UnavailableInvalid", engine::Log::Level::Error) &&
         std::chrono::steady_clock::now() < deadline) {
    Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(engine::Log::Contains("Could not resolve all Firebase dependencies: UnavailableInvalid", engine::Log::Level::Error));
  EXPECT_EQ(Named("IntegrationObject")->GetComponent<FireBaseIntegration>()->Reference(), nullptr);
  // Saving without a database must still work, and it must not produce a key.
  Settings::SaveSettings();
  EXPECT_EQ(Settings::GetUserKey(), 0);
}
