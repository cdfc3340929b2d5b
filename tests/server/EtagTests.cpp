// ETags of values and conditional writes with if-match, as the game claims a unique key.
#include <gtest/gtest.h>

#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

class ServerEtags : public ::testing::Test {
 protected:
  Reply Do(const std::string& method, const std::string& target, const std::string& body = "",
           const std::vector<std::string>& headers = {}) {
    return Call(server.Port(), method, target, body, headers);
  }
  std::string EtagOf(const std::string& target) {
    const Reply reply = Do("GET", target, "", {"X-Firebase-ETag: true"});
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.Has("etag")) << target;
    return reply.Header("ETag");
  }

  TempFolder folder;
  TestServer server{folder / "data.sqlite"};
};

TEST_F(ServerEtags, AReadAskingForItGetsTheValuesETagWhichFollowsTheValue) {
  EXPECT_FALSE(Do("GET", "/3.json").Has("etag"));
  EXPECT_EQ(EtagOf("/3.json"), "null_etag");
  const std::string secret = Do("PUT", "/3.json", R"({"a":{"x":1},"b":{"x":1}})").Header("X-Owner-Secret");
  const std::string etag = EtagOf("/3.json");
  EXPECT_EQ(etag.size(), 64u);
  EXPECT_EQ(etag.find_first_not_of("0123456789abcdef"), std::string::npos) << etag;
  EXPECT_EQ(EtagOf("/3.json"), etag);
  // The same value has the same ETag wherever it is; another value has another.
  EXPECT_EQ(EtagOf("/3/a.json"), EtagOf("/3/b.json"));
  EXPECT_NE(EtagOf("/3/a.json"), etag);
  ASSERT_EQ(Do("PUT", "/3/b/x.json?auth=" + secret, "2").status, 200);
  EXPECT_NE(EtagOf("/3.json"), etag);
  EXPECT_NE(EtagOf("/3/a.json"), EtagOf("/3/b.json"));
  // A shallow read's ETag is the one of the whole value there.
  EXPECT_EQ(Do("GET", "/3.json?shallow=true", "", {"X-Firebase-ETag: true"}).Header("ETag"), EtagOf("/3.json"));
}

TEST_F(ServerEtags, NullEtagCreatesOnlyWhereNothingIsStored) {
  const Reply first = Do("PUT", "/8.json", R"({"name":"first"})", {"if-match: null_etag"});
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_FALSE(first.Header("X-Owner-Secret").empty());
  EXPECT_EQ(first.Header("ETag"), EtagOf("/8.json"));

  const Reply second = Do("PUT", "/8.json", R"({"name":"second"})", {"if-match: null_etag"});
  EXPECT_EQ(second.status, 412);
  EXPECT_EQ(second.body, R"({"name":"first"})");
  EXPECT_EQ(second.Header("ETag"), EtagOf("/8.json"));
  EXPECT_FALSE(second.Has("x-owner-secret"));
  EXPECT_EQ(Do("GET", "/8.json").body, R"({"name":"first"})");
}

TEST_F(ServerEtags, AStaleETagIs412WithTheCurrentValueAndChangesNothing) {
  const std::string secret = Do("PUT", "/4.json", R"({"v":1})").Header("X-Owner-Secret");
  const std::string old = EtagOf("/4.json");
  const Reply put = Do("PUT", "/4.json?auth=" + secret, R"({"v":2})", {"if-match: " + old});
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(put.Header("ETag"), EtagOf("/4.json"));

  const struct {
    const char* method;
    const char* target;
    const char* body;
  } writes[] = {{"PUT", "/4.json", R"({"v":3})"},
                {"PATCH", "/4.json", R"({"w":3})"},
                {"DELETE", "/4.json", ""},
                {"PUT", "/4/v.json", "3"}};
  for (const auto& w : writes) {
    SCOPED_TRACE(std::string(w.method) + " " + w.target);
    const Reply stale = Do(w.method, w.target + std::string("?auth=") + secret, w.body, {"if-match: " + old});
    EXPECT_EQ(stale.status, 412);
    EXPECT_EQ(stale.body, Do("GET", w.target).body);
    EXPECT_EQ(stale.Header("ETag"), EtagOf(w.target));
  }
  EXPECT_EQ(Do("GET", "/4.json").body, R"({"v":2})");

  // The ETag of the place written is the one compared, whatever is around it; quoted works too.
  const Reply below = Do("PUT", "/4/v.json?auth=" + secret, "5", {"if-match: \"" + EtagOf("/4/v.json") + "\""});
  EXPECT_EQ(below.status, 200) << below.body;
  const Reply removed = Do("DELETE", "/4.json?auth=" + secret, "", {"if-match: " + EtagOf("/4.json")});
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.Header("ETag"), "null_etag");
  EXPECT_EQ(Do("GET", "/4.json").body, "null");
}

// The precondition is judged before ownership: another device claiming a taken key learns that
// it is taken (412), not that it lacks a secret.
TEST_F(ServerEtags, AClaimOfATakenKeyIs412EvenWithoutTheSecret) {
  ASSERT_EQ(Do("PUT", "/2.json", R"({"a":1})").status, 200);
  EXPECT_EQ(Do("PUT", "/2.json", R"({"a":2})", {"if-match: null_etag"}).status, 412);
  EXPECT_EQ(Do("PUT", "/2.json", R"({"a":2})", {"if-match: " + EtagOf("/2.json")}).status, 401);
}

}  // namespace
}  // namespace dbserver_test
