// The database client's writes over real HTTP on loopback: what reaches the server, what comes
// back, one write per place with the newest body waiting, failures and what the log may show.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/net/RealtimeDatabase.h"
#include "platform/net/UrlText.h"
#include "tests/platform/FakeHttpServer.h"
#include "tests/platform/GameThreadLoop.h"

namespace engine::net {
namespace {

using namespace std::chrono_literals;
using fake::HttpReply;
using fake::HttpRequest;
using Clock = std::chrono::steady_clock;

// A client, a fake server and the results the game thread heard, by the name of each write.
class WriteRig {
 public:
  explicit WriteRig(fake::FakeHttpServer::Handler handler, RealtimeDatabase::Options options = {})
      : server(std::move(handler)) {
    Log::SetEcho(false);
    Log::Clear();
    database = std::make_unique<RealtimeDatabase>(server.BaseUrl(), game.queue, options);
  }
  ~WriteRig() { database.reset(); }

  void Put(const std::string& name, const std::string& url, const std::string& body,
           std::vector<std::string> headers = {}) {
    database->Put(url, body, std::move(headers), [this, name](const WriteResult& result) {
      offThread = offThread || !game.OnThisThread();
      results[name].push_back(result);
    });
  }
  bool WaitFor(std::initializer_list<const char*> names) {
    return game.RunUntil([&] {
      for (const char* name : names)
        if (results.count(name) == 0) return false;
      return true;
    });
  }
  const WriteResult& Result(const std::string& name) { return results.at(name).at(0); }

  fake::FakeHttpServer server;
  fake::GameThreadLoop game;
  std::map<std::string, std::vector<WriteResult>> results;
  bool offThread = false;
  std::unique_ptr<RealtimeDatabase> database;
};

HttpReply Answer(int status, std::vector<std::pair<std::string, std::string>> headers = {}, std::string body = "") {
  HttpReply reply;
  reply.status = status;
  reply.headers = std::move(headers);
  reply.body = std::move(body);
  return reply;
}

TEST(DatabaseWrite, TheHeadersAndBodyArriveExactly) {
  WriteRig rig([](const HttpRequest&) { return Answer(200, {}, "{}"); });
  const std::string body = "{\"name\":\"Zo\xC3\xAB \\\"7\\\"\",\n \"stars\":3}";
  rig.Put("record", rig.server.BaseUrl() + "17.json?auth=SECRET", body, {"if-match: null_etag", "X-Client: ballgame"});
  ASSERT_TRUE(rig.WaitFor({"record"}));
  const auto requests = rig.server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const HttpRequest& r = requests[0];
  EXPECT_EQ(r.method, "PUT");
  EXPECT_EQ(r.path, "/17.json");
  EXPECT_EQ(r.Argument("auth"), "SECRET");
  EXPECT_EQ(r.body, body);
  EXPECT_EQ(r.Header("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(r.Header("Content-Type"), "application/json");
  EXPECT_EQ(r.Header("if-match"), "null_etag");
  EXPECT_EQ(r.Header("X-Client"), "ballgame");
  EXPECT_FALSE(r.HasHeader("Expect")) << "no wait for a go-ahead before the body";
  EXPECT_EQ(rig.Result("record").status, 200);
  EXPECT_FALSE(rig.offThread);
}

TEST(DatabaseWrite, TheAnswerComesBackAsItWas) {
  struct Case {
    const char* what;
    HttpReply reply;
    WriteResult expected;
  };
  const Case cases[] = {
      {"written, with a tag and the owner's secret",
       Answer(200, {{"ETag", "\"e1\""}, {"X-Owner-Secret", "0123abcd"}}, R"({"name":"a"})"),
       {200, R"({"name":"a"})", "\"e1\"", "0123abcd", ""}},
      {"a tag that no longer matches", Answer(412, {{"etag", "e2"}}, R"({"error":"etag mismatch"})"),
       {412, R"({"error":"etag mismatch"})", "e2", "", ""}},
      {"a failure without headers", Answer(500), {500, "", "", "", ""}},
      {"the owner's secret alone", Answer(401, {{"x-owner-secret", " padded  "}}), {401, "", "", "padded", ""}},
  };
  for (const auto& c : cases) {
    WriteRig rig([&c](const HttpRequest&) { return c.reply; });
    rig.Put("w", rig.server.BaseUrl() + "3.json", "{}");
    ASSERT_TRUE(rig.WaitFor({"w"})) << c.what;
    const WriteResult& got = rig.Result("w");
    EXPECT_EQ(got.status, c.expected.status) << c.what;
    EXPECT_EQ(got.body, c.expected.body) << c.what;
    EXPECT_EQ(got.etag, c.expected.etag) << c.what;
    EXPECT_EQ(got.ownerSecret, c.expected.ownerSecret) << c.what;
    EXPECT_EQ(got.error, c.expected.error) << c.what;
  }
}

TEST(DatabaseWrite, ARedirectedWriteKeepsItsBodyAndHearsTheLastAnswer) {
  std::string base;
  WriteRig rig([&base](const HttpRequest& request) {
    if (request.path == "/3.json") return Answer(307, {{"Location", base + "moved/3.json"}, {"ETag", "first"}});
    return Answer(200, {{"ETag", "last"}}, request.body);
  });
  base = rig.server.BaseUrl();
  rig.Put("w", base + "3.json", R"({"n":3})");
  ASSERT_TRUE(rig.WaitFor({"w"}));
  const auto requests = rig.server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "PUT");
  EXPECT_EQ(requests[1].body, R"({"n":3})");
  EXPECT_EQ(rig.Result("w").status, 200);
  EXPECT_EQ(rig.Result("w").etag, "last");
  EXPECT_EQ(rig.Result("w").body, R"({"n":3})");
}

TEST(DatabaseWrite, OneWritePerPlaceIsInFlightAndTheNewestBodyWaits) {
  fake::Gate gate;
  std::atomic<int> heldFor5{0};
  fake::FakeHttpServer* server = nullptr;
  WriteRig rig([&](const HttpRequest& request) {
    if (request.path == "/5.json" && heldFor5++ == 0) gate.Wait(server->Stopping());
    return Answer(200, {}, request.body);
  });
  server = &rig.server;
  const std::string place = rig.server.BaseUrl() + "5.json";
  rig.Put("A", place + "?auth=a", R"({"v":"A"})");
  ASSERT_TRUE(rig.server.WaitForRequests(1));
  // The query is no part of the place: the secret must not let two writes to it run at once.
  rig.Put("B", place + "?auth=b", R"({"v":"B"})");
  rig.Put("C", place, R"({"v":"C"})");
  rig.Put("D", place + "?auth=d", R"({"v":"D"})");
  ASSERT_TRUE(rig.WaitFor({"B", "C"}));
  for (const char* replaced : {"B", "C"}) {
    EXPECT_EQ(rig.Result(replaced).status, 0) << replaced;
    EXPECT_EQ(rig.Result(replaced).error, "superseded") << replaced;
  }
  // Another place does not wait for this one.
  rig.Put("E", rig.server.BaseUrl() + "6.json", R"({"v":"E"})");
  ASSERT_TRUE(rig.WaitFor({"E"}));
  EXPECT_EQ(rig.Result("E").status, 200);
  EXPECT_EQ(rig.results.count("A"), 0u) << "the first write is still held";

  gate.Open();
  ASSERT_TRUE(rig.WaitFor({"A", "D"}));
  std::vector<std::string> bodies, secrets;
  for (const auto& r : rig.server.Requests()) {
    if (r.path != "/5.json") continue;
    bodies.push_back(r.body);
    secrets.push_back(r.Argument("auth"));
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"v":"A"})", R"({"v":"D"})"}));
  EXPECT_EQ(secrets, (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(rig.Result("A").body, R"({"v":"A"})");
  EXPECT_EQ(rig.Result("D").body, R"({"v":"D"})");
  for (const auto& [name, results] : rig.results) EXPECT_EQ(results.size(), 1u) << name << " heard once";
  EXPECT_FALSE(rig.offThread);
}

TEST(DatabaseWrite, NoAnswerIsStatusZeroWithTheReason) {
  fake::FakeHttpServer* server = nullptr;
  RealtimeDatabase::Options options;
  options.writeTimeout = 300ms;
  WriteRig rig(
      [&](const HttpRequest& request) {
        if (request.path == "/held.json")
          while (!server->Stopping()) std::this_thread::sleep_for(5ms);
        return Answer(200);
      },
      options);
  server = &rig.server;
  struct Case {
    const char* what;
    std::string url;
    std::vector<std::string> headers;
  };
  const Case cases[] = {
      {"nobody listens", "http://127.0.0.1:" + std::to_string(fake::UnusedPort()) + "/1.json?auth=SECRET", {}},
      {"the answer takes too long", rig.server.BaseUrl() + "held.json?auth=SECRET", {}},
      {"not http", "ftp://127.0.0.1/1.json?auth=SECRET", {}},
      {"not an address", "http://[::1/1.json?auth=SECRET", {}},
      {"a header line with a line break", rig.server.BaseUrl() + "2.json?auth=SECRET", {"X-A: 1\r\nX-Injected: 2"}},
      {"a header line with a NUL", rig.server.BaseUrl() + "2.json?auth=SECRET", {std::string("X-A: 1\0X", 8)}},
  };
  for (const auto& c : cases) rig.Put(c.what, c.url, "{}", c.headers);
  for (const auto& c : cases) {
    ASSERT_TRUE(rig.WaitFor({c.what})) << c.what;
    EXPECT_EQ(rig.Result(c.what).status, 0) << c.what;
    EXPECT_FALSE(rig.Result(c.what).error.empty()) << c.what;
  }
  for (const auto& r : rig.server.Requests()) EXPECT_NE(r.path, "/2.json") << "a refused header line is never sent";
  for (const auto& entry : Log::Entries()) EXPECT_EQ(entry.text.find("SECRET"), std::string::npos) << entry.text;
  EXPECT_TRUE(Log::Contains("no answer"));
}

TEST(DatabaseWrite, TheAnswersBodyIsBounded) {
  RealtimeDatabase::Options options;
  options.maxAnswerBytes = 1000;
  const std::string big(100000, 'x');
  WriteRig rig([&](const HttpRequest&) { return Answer(200, {}, big); }, options);
  rig.Put("w", rig.server.BaseUrl() + "1.json", "{}");
  ASSERT_TRUE(rig.WaitFor({"w"}));
  EXPECT_EQ(rig.Result("w").status, 200);
  EXPECT_EQ(rig.Result("w").body, big.substr(0, 1000));
  EXPECT_TRUE(rig.Result("w").error.empty());
}

TEST(DatabaseWrite, AnswersNotYetHeardAreDroppedWithTheClient) {
  {
    WriteRig rig([](const HttpRequest&) { return Answer(200); });
    rig.Put("w", "http://127.0.0.1:" + std::to_string(fake::UnusedPort()) + "/1.json", "{}");
    // The line is written once the result was handed to the game thread; the queue is not drained.
    const auto end = Clock::now() + fake::kDeadline;
    while (!Log::Contains("no answer") && Clock::now() < end) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(Log::Contains("no answer"));
    rig.database.reset();
    rig.game.queue.Drain();
    EXPECT_TRUE(rig.results.empty());
  }
  {
    fake::FakeHttpServer* server = nullptr;
    WriteRig rig([&](const HttpRequest&) {
      while (!server->Stopping()) std::this_thread::sleep_for(5ms);
      return Answer(200);
    });
    server = &rig.server;
    rig.Put("w", rig.server.BaseUrl() + "1.json", "{}");
    ASSERT_TRUE(rig.server.WaitForRequests(1));
    const auto start = Clock::now();
    rig.database.reset();
    EXPECT_LT(Clock::now() - start, 3s) << "a write in flight does not hold the client up";
    rig.game.queue.Drain();
    EXPECT_TRUE(rig.results.empty());
  }
}

TEST(DatabaseAddresses, ALogLineShowsNoSecretOfAnAddress) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://db.example.com/17.json?auth=SECRET", "https://db.example.com/17.json"},
      {"https://user:SECRET@db.example.com/x.json", "https://db.example.com/x.json"},
      {"https://db.example.com/x.json#SECRET", "https://db.example.com/x.json"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
      {"no scheme?SECRET", "no scheme"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(ShownUrl(url), shown) << url;
  EXPECT_EQ(ShownText("Failed at https://h/x.json?auth=SECRET now\r\n"), "Failed at https://h/x.json?... now  ");
  EXPECT_EQ(PlaceOf("https://h/5.json?auth=a"), PlaceOf("https://h/5.json#b"));
}

TEST(DatabaseAddresses, ARedirectsSecretStaysOutOfTheLog) {
  std::string base;
  fake::FakeHttpServer server([&base](const HttpRequest& request) {
    if (request.path == "/.json") return Answer(307, {{"Location", base + "shard/.json?auth=SECRET"}});
    return Answer(403, {{"Content-Type", "text/html"}}, "<p>SECRET</p>");
  });
  base = server.BaseUrl();
  Log::SetEcho(false);
  Log::Clear();
  fake::GameThreadLoop game;
  std::vector<ValueEvent> values;
  {
    RealtimeDatabase database(base, game.queue);
    database.Listen("", [&](const ValueEvent& e) { values.push_back(e); });
    ASSERT_TRUE(game.RunUntil([&] { return !values.empty(); }));
  }
  EXPECT_NE(values[0].error.find("403"), std::string::npos);
  EXPECT_EQ(values[0].error.find("SECRET"), std::string::npos);
  for (const auto& entry : Log::Entries()) EXPECT_EQ(entry.text.find("SECRET"), std::string::npos) << entry.text;
}

}  // namespace
}  // namespace engine::net
