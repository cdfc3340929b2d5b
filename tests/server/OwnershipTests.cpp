// Who may write a child of the root: the write that makes it gets a secret, and later writes to
// it or below it must bring that secret as ?auth=. Reads stay open.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "server/ServerLog.h"
#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

class ServerOwnership : public ::testing::Test {
 protected:
  Reply Do(const std::string& method, const std::string& target, const std::string& body = "",
           const std::vector<std::string>& headers = {}) {
    return Call(server.Port(), method, target, body, headers);
  }

  TempFolder folder;
  TestServer server{folder / "data.sqlite"};
};

TEST_F(ServerOwnership, TheFirstWriteGetsASecretOnceAndLaterWritesNeedIt) {
  const Reply made = Do("PUT", "/17.json", R"({"name":"Ann"})");
  ASSERT_EQ(made.status, 200);
  const std::string secret = made.Header("X-Owner-Secret");
  EXPECT_EQ(secret.size(), 32u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;

  for (const std::string& auth : std::vector<std::string>{"", "?auth=", "?auth=0123456789abcdef0123456789abcdef",
                                                         "?auth=" + secret + "0", "?auth=" + secret.substr(1)}) {
    SCOPED_TRACE(auth);
    const Reply denied = Do("PUT", "/17.json" + auth, R"({"name":"Bob"})");
    EXPECT_EQ(denied.status, 401);
    EXPECT_EQ(denied.Value()["error"].get<std::string>().rfind("Permission denied", 0), 0u) << denied.body;
    EXPECT_FALSE(denied.Has("x-owner-secret"));
  }
  EXPECT_EQ(Do("GET", "/17.json").body, R"({"name":"Ann"})");

  const Reply allowed = Do("PUT", "/17.json?auth=" + secret, R"({"name":"Bob"})");
  EXPECT_EQ(allowed.status, 200);
  EXPECT_FALSE(allowed.Has("x-owner-secret"));
  EXPECT_EQ(Do("GET", "/17.json").body, R"({"name":"Bob"})");
}

TEST_F(ServerOwnership, EveryKindOfWriteBelowAnOwnedChildNeedsTheSecret) {
  const std::string secret = Do("PUT", "/17.json", R"({"a":{"b":1},"c":2})").Header("X-Owner-Secret");
  const struct {
    const char* method;
    const char* target;
    const char* body;
    const char* after;
  } writes[] = {
      {"PUT", "/17/a/b.json", "5", R"({"a":{"b":5},"c":2})"},
      {"PATCH", "/17.json", R"({"d":3})", R"({"a":{"b":5},"c":2,"d":3})"},
      {"PATCH", "/17/a.json", R"({"e":4})", R"({"a":{"b":5,"e":4},"c":2,"d":3})"},
      {"DELETE", "/17/c.json", "", R"({"a":{"b":5,"e":4},"d":3})"},
      {"PUT", "/17/new/deep.json", "true", R"({"a":{"b":5,"e":4},"d":3,"new":{"deep":true}})"},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(std::string(w.method) + " " + w.target);
    const std::string before = Do("GET", "/17.json").body;
    EXPECT_EQ(Do(w.method, w.target, w.body).status, 401);
    EXPECT_EQ(Do(w.method, w.target + std::string("?auth=wrong"), w.body).status, 401);
    EXPECT_EQ(Do("GET", "/17.json").body, before);
    EXPECT_EQ(Do(w.method, w.target + std::string("?auth=") + secret, w.body).status, 200);
    EXPECT_EQ(Do("GET", "/17.json").body, w.after);
  }
}

TEST_F(ServerOwnership, DeletingTheWholeChildFreesItForANewOwner) {
  const std::string first = Do("PUT", "/9.json", R"({"v":1})").Header("X-Owner-Secret");
  ASSERT_EQ(Do("DELETE", "/9.json?auth=" + first).status, 200);
  const Reply again = Do("PUT", "/9.json", R"({"v":2})", {"if-match: null_etag"});
  ASSERT_EQ(again.status, 200);
  const std::string second = again.Header("X-Owner-Secret");
  EXPECT_EQ(second.size(), 32u);
  EXPECT_NE(second, first);
  EXPECT_EQ(Do("PUT", "/9.json?auth=" + first, R"({"v":3})").status, 401);
  EXPECT_EQ(Do("PUT", "/9.json?auth=" + second, R"({"v":3})").status, 200);

  // Emptying it member by member frees it the same way: it no longer exists.
  ASSERT_EQ(Do("DELETE", "/9/v.json?auth=" + second).status, 200);
  const Reply third = Do("PATCH", "/9.json?print=silent", R"({"w":1})");
  EXPECT_EQ(third.status, 204);
  EXPECT_EQ(third.Header("X-Owner-Secret").size(), 32u);
}

TEST_F(ServerOwnership, OneChildsSecretOpensNoOther) {
  const std::string one = Do("PUT", "/1.json", R"({"v":1})").Header("X-Owner-Secret");
  const std::string two = Do("PUT", "/2.json", R"({"v":2})").Header("X-Owner-Secret");
  ASSERT_NE(one, two);
  EXPECT_EQ(Do("PUT", "/2.json?auth=" + one, R"({"v":0})").status, 401);
  EXPECT_EQ(Do("PUT", "/1.json?auth=" + two, R"({"v":0})").status, 401);
  // A write that leaves nothing makes no owner.
  const Reply nothing = Do("PUT", "/3.json", "null");
  EXPECT_EQ(nothing.status, 200);
  EXPECT_FALSE(nothing.Has("x-owner-secret"));
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ServerSecrets, AreNeitherStoredNorLoggedInTheClear) {
  TempFolder folder;
  std::vector<std::string> lines;
  std::mutex linesMutex;
  dbserver::SetLogSink([&](const std::string& line) {
    std::lock_guard lock(linesMutex);
    lines.push_back(line);
  });
  std::string secret;
  {
    TestServer server(folder / "data.sqlite", [](dbserver::ServerOptions& o) { o.http.logRequests = true; });
    secret = Call(server.Port(), "PUT", "/17.json", R"({"name":"Ann"})").Header("X-Owner-Secret");
    ASSERT_EQ(secret.size(), 32u);
    ASSERT_EQ(Call(server.Port(), "PUT", "/17/name.json?auth=" + secret, R"("Bob")").status, 200);
    ASSERT_EQ(Call(server.Port(), "PUT", "/17/name.json?auth=" + secret + "x", R"("Eve")").status, 401);
    const std::string stored = FileBytes(folder / "data.sqlite") + FileBytes(folder / "data.sqlite-wal");
    EXPECT_NE(stored.find("Bob"), std::string::npos) << "the test reads the wrong file";
    EXPECT_EQ(stored.find(secret), std::string::npos);
  }
  QuietLog();
  bool loggedTheWrite = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_EQ(line.find("auth"), std::string::npos) << line;
    loggedTheWrite = loggedTheWrite || line.find("PUT /17/name.json 200") != std::string::npos;
  }
  EXPECT_TRUE(loggedTheWrite);
  // The secret still works after a restart: its hash was kept.
  TestServer again(folder / "data.sqlite");
  EXPECT_EQ(Call(again.Port(), "PUT", "/17/name.json?auth=" + secret, R"("Cy")").status, 200);
}

}  // namespace
}  // namespace dbserver_test

namespace dbserver_test {
namespace {

// A device may choose its secret: it sends it in X-Owner-Secret with the write that makes its
// child, and the server keeps its hash. The query form stays for other clients.
TEST_F(ServerOwnership, AWriterMayBringItsOwnSecretInTheHeaderOrTheQuery) {
  const std::string mine = "device-chosen-secret-0123456789";
  const Reply made = Do("PUT", "/4.json", R"({"v":1})", {"X-Owner-Secret: " + mine, "if-match: null_etag"});
  ASSERT_EQ(made.status, 200);
  EXPECT_FALSE(made.Has("x-owner-secret")) << "the device knows it already";
  const struct {
    std::string target;
    std::vector<std::string> headers;
    long status;
  } writes[] = {
      {"/4.json", {"X-Owner-Secret: " + mine}, 200},
      {"/4.json?auth=" + mine, {}, 200},
      {"/4.json?auth=" + mine, {"X-Owner-Secret: " + mine}, 200},
      {"/4.json", {"X-Owner-Secret: " + mine + "x"}, 401},
      {"/4.json", {}, 401},
      {"/4.json?auth=" + mine, {"X-Owner-Secret: another-secret-0123456789"}, 400},
      {"/4.json", {"X-Owner-Secret: " + mine, "X-Owner-Secret: " + mine}, 400},
  };
  int n = 1;
  for (const auto& w : writes) {
    SCOPED_TRACE(w.target + " " + (w.headers.empty() ? "" : w.headers[0]));
    const std::string before = Do("GET", "/4.json").body;
    const std::string body = "{\"v\":" + std::to_string(++n) + "}";
    EXPECT_EQ(Do("PUT", w.target, body, w.headers).status, w.status);
    EXPECT_EQ(Do("GET", "/4.json").body, w.status == 200 ? body : before);
  }
}

TEST_F(ServerOwnership, AChosenSecretTooShortToBeSafeMakesNoChild) {
  for (const std::string secret : {"short", "fifteen-chars-x", "a space inside it"}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(Do("PUT", "/6.json", R"({"v":1})", {"X-Owner-Secret: " + secret}).status, 400);
    EXPECT_EQ(Do("GET", "/6.json").body, "null");
  }
  EXPECT_EQ(Do("PUT", "/7.json", R"({"v":1})", {"X-Owner-Secret: 0123456789abcdef"}).status, 200);
}

// A child freed (deleted, or lost with a restored file) is made again by its player's next save,
// with the same secret: every save after it lands.
TEST_F(ServerOwnership, AFreedChildIsMadeAgainByItsPlayersNextSaveWithTheSameSecret) {
  const std::string mine = "the-players-own-secret-42";
  ASSERT_EQ(Do("PUT", "/8.json", R"({"v":1})", {"X-Owner-Secret: " + mine}).status, 200);
  ASSERT_EQ(Do("DELETE", "/8.json", "", {"X-Owner-Secret: " + mine}).status, 200);
  EXPECT_EQ(Do("PUT", "/8.json", R"({"v":2})", {"X-Owner-Secret: " + mine}).status, 200);
  EXPECT_EQ(Do("PUT", "/8.json", R"({"v":3})", {"X-Owner-Secret: " + mine}).status, 200);
  EXPECT_EQ(Do("PUT", "/8.json", R"({"v":4})").status, 401);
  EXPECT_EQ(Do("GET", "/8.json").body, R"({"v":3})");
}

}  // namespace
}  // namespace dbserver_test
