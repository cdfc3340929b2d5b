// The database client against the game's own database server (server/), in this process on
// loopback: a record claimed and rewritten with its secret, what a listener sees of it, and a
// listener that outlives a restart of the server.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/net/RealtimeDatabase.h"
#include <nlohmann/json.hpp>
#include "server/LocalServer.h"
#include "tests/platform/GameThreadLoop.h"
#include "tests/platform/ServicesTempFolder.h"

namespace engine::net {
namespace {

using namespace std::chrono_literals;
// The server keeps members in an order of its own: values are compared as unordered JSON.
using Value = nlohmann::json;

class ClientAndServer : public ::testing::Test {
 protected:
  ClientAndServer() {
    Log::SetEcho(false);
    Log::Clear();
    Start(0);
  }
  ~ClientAndServer() override {
    database.reset();
    server.reset();
  }

  void Start(uint16_t port, size_t streamBuffer = dbserver::Limits{}.streamBuffer) {
    dbserver::ServerOptions options;
    options.limits.streamBuffer = streamBuffer;
    options.dataFile = folder / "data.sqlite";
    options.http.port = port;
    options.http.threads = 2;
    options.quotas = {.claimsPerMinute = 0, .recordsPerAddress = 0};  // many players on one address here
    options.keepAlive = 30s;
    server = std::make_unique<dbserver::LocalServer>(options);
    base = "http://127.0.0.1:" + std::to_string(server->Port()) + "/";
  }

  void Listen() {
    RealtimeDatabase::Options options;
    options.firstRetry = 100ms;
    options.longestRetry = 500ms;
    database = std::make_unique<RealtimeDatabase>(base, game.queue, options);
    database->Listen("", [this](const ValueEvent& event) {
      offThread = offThread || !game.OnThisThread();
      if (event.snapshot) latest = event.snapshot;
      if (!event.error.empty()) errors.push_back(event.error);
    });
  }

  WriteResult Write(const std::string& url, const std::string& body, std::vector<std::string> headers = {}) {
    std::optional<WriteResult> result;
    database->Put(url, body, std::move(headers), [&](const WriteResult& r) { result = r; });
    EXPECT_TRUE(game.RunUntil([&] { return result.has_value(); })) << url;
    return result.value_or(WriteResult{});
  }

  // The children of the latest value, each read as JSON.
  std::map<std::string, Value> Place() const {
    std::map<std::string, Value> place;
    if (latest)
      for (const auto& child : latest->Children()) place[child.key] = Value::parse(child.rawJson, nullptr, false);
    return place;
  }
  bool WaitForPlace(const std::map<std::string, Value>& expected) {
    if (game.RunUntil([&] { return latest && Place() == expected; })) return true;
    for (const auto& [key, value] : Place()) ADD_FAILURE() << "the listener holds " << key << ": " << value.dump();
    return false;
  }

  engine_test::TempFolder folder;
  std::unique_ptr<dbserver::LocalServer> server;
  std::string base;
  fake::GameThreadLoop game;
  std::unique_ptr<RealtimeDatabase> database;
  std::shared_ptr<const DataSnapshot> latest;
  std::vector<std::string> errors;
  bool offThread = false;
};

TEST_F(ClientAndServer, ARecordIsClaimedRewrittenWithItsSecretAndFollowedByTheListener) {
  Listen();
  ASSERT_TRUE(game.RunUntil([&] { return latest != nullptr; })) << "an empty database still gives a first value";
  EXPECT_EQ(latest->ChildrenCount(), 0);

  const std::string first = R"({"name":"Ann","stars":3})";
  const WriteResult claimed = Write(base + "17.json", first, {"if-match: null_etag"});
  ASSERT_EQ(claimed.status, 200) << claimed.error << claimed.body;
  EXPECT_EQ(claimed.ownerSecret.size(), 32u);
  EXPECT_FALSE(claimed.etag.empty());
  ASSERT_TRUE(WaitForPlace({{"17", Value::parse(first)}}));

  // Someone else's device with the same key finds the place taken.
  const WriteResult taken = Write(base + "17.json", R"({"name":"Bob"})", {"if-match: null_etag"});
  EXPECT_EQ(taken.status, 412);
  EXPECT_EQ(taken.etag, claimed.etag);
  EXPECT_EQ(Write(base + "17.json", R"({"name":"Bob"})").status, 401);

  const std::string second = R"({"name":"Ann","stars":4,"clasic":{"record":120}})";
  const WriteResult rewritten = Write(base + "17.json?auth=" + claimed.ownerSecret, second);
  EXPECT_EQ(rewritten.status, 200) << rewritten.body;
  EXPECT_TRUE(rewritten.ownerSecret.empty()) << "the secret is given once";
  ASSERT_TRUE(WaitForPlace({{"17", Value::parse(second)}}));
  EXPECT_TRUE(errors.empty()) << errors.front();
  for (const auto& entry : Log::Entries())
    EXPECT_EQ(entry.text.find(claimed.ownerSecret), std::string::npos) << "the secret is never logged: " << entry.text;
  EXPECT_FALSE(offThread);
}

// Callers keep 0 for "no listener": a handle of 0 would never be stopped.
TEST_F(ClientAndServer, EveryListenerHandleIsOneCallersCanTellFromNone) {
  RealtimeDatabase client(base, game.queue);
  const int first = client.Listen("", [](const ValueEvent&) {});
  const int second = client.Listen("", [](const ValueEvent&) {});
  EXPECT_NE(first, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(first, second);
}

TEST_F(ClientAndServer, ABurstOfSavesEndsWithTheLastOneEverywhere) {
  Listen();
  ASSERT_TRUE(game.RunUntil([&] { return latest != nullptr; }));
  std::map<std::string, Value> expected;
  std::map<std::string, std::string> secrets;
  std::map<std::string, WriteResult> results;
  for (int key = 0; key < 200; ++key) {
    const std::string body = R"({"name":"p)" + std::to_string(key) + R"("})";
    expected[std::to_string(key)] = Value::parse(body);
    database->Put(base + std::to_string(key) + ".json", body, {},
                  [&results, key](const WriteResult& r) { results[std::to_string(key)] = r; });
  }
  ASSERT_TRUE(game.RunUntil([&] { return results.size() == 200; }));
  for (const auto& [key, r] : results) {
    ASSERT_EQ(r.status, 200) << key << " " << r.error;
    secrets[key] = r.ownerSecret;
  }
  ASSERT_TRUE(WaitForPlace(expected));

  // One player saving fast: writes in between may be replaced, the last one always lands.
  size_t heard = 0;
  for (int save = 0; save < 50; ++save) {
    const std::string body = R"({"name":"p7","stars":)" + std::to_string(save) + "}";
    database->Put(base + "7.json?auth=" + secrets["7"], body, {}, [&heard](const WriteResult& r) {
      EXPECT_TRUE(r.status == 200 || r.error == "superseded") << r.status << " " << r.error;
      ++heard;
    });
  }
  ASSERT_TRUE(game.RunUntil([&] { return heard == 50; }));
  expected["7"] = Value::parse(R"({"name":"p7","stars":49})");
  EXPECT_TRUE(WaitForPlace(expected));
}

TEST_F(ClientAndServer, TheListenerComesBackAfterARestartAndCatchesUp) {
  Listen();
  std::map<std::string, std::string> secrets;
  for (const char* key : {"0", "1", "2"}) secrets[key] = Write(base + key + ".json", R"({"name":"x"})").ownerSecret;
  ASSERT_TRUE(WaitForPlace({{"0", Value::parse(R"({"name":"x"})")},
                            {"1", Value::parse(R"({"name":"x"})")},
                            {"2", Value::parse(R"({"name":"x"})")}}));
  const uint16_t port = server->Port();
  server.reset();
  Start(port);
  // Player 1 leaves and player 2 saves while the listener may not be back yet.
  EXPECT_EQ(Write(base + "1.json?auth=" + secrets["1"], "null").status, 200);
  EXPECT_EQ(Write(base + "2.json?auth=" + secrets["2"], R"({"name":"y"})").status, 200);
  EXPECT_TRUE(WaitForPlace({{"0", Value::parse(R"({"name":"x"})")}, {"2", Value::parse(R"({"name":"y"})")}}));
  EXPECT_TRUE(errors.empty()) << "a restart is no error for the game: " << errors.front();
}

// The server tells a listener that fell too far behind with a cancel event; the client opens the
// stream again and its fresh first value has everything.
TEST_F(ClientAndServer, AListenerCancelledForFallingBehindComesBackToOneFreshValue) {
  server.reset();
  Start(0, 1024);  // an event larger than this puts any listener too far behind
  Listen();
  ASSERT_TRUE(game.RunUntil([&] { return latest != nullptr; }));
  const std::string large = R"({"name":")" + std::string(4000, 'n') + R"("})";
  EXPECT_EQ(Write(base + "3.json", large).status, 200);
  EXPECT_TRUE(WaitForPlace({{"3", Value::parse(large)}}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("cancelled"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace engine::net
