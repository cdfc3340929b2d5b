// Reads and writes over HTTP as a client of the hosted database would make them.
#include <gtest/gtest.h>

#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

class ServerRest : public ::testing::Test {
 protected:
  Reply Do(const std::string& method, const std::string& target, const std::string& body = "",
           const std::vector<std::string>& headers = {}) {
    return Call(server.Port(), method, target, body, headers);
  }
  // Writes `body` to a child nobody owns yet and keeps its secret for later writes.
  std::string Create(const std::string& key, const std::string& body) {
    const Reply reply = Do("PUT", "/" + key + ".json", body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.Header("X-Owner-Secret");
  }

  TempFolder folder;
  TestServer server{folder / "data.sqlite"};
};

TEST_F(ServerRest, PutAnswersWithTheStoredFormAndGetReadsItBackAtEveryLevel) {
  const Reply put = Do("PUT", "/17.json", R"({"name":"Ann","gone":null,"empty":{},"none":[],"list":[4,5],"deep":{"a":{"b":true}}})");
  ASSERT_EQ(put.status, 200) << put.body;
  EXPECT_EQ(put.Header("Content-Type"), "application/json; charset=utf-8");
  // Nulls and empty containers hold nothing, so they are not kept.
  const std::string stored = R"({"deep":{"a":{"b":true}},"list":[4,5],"name":"Ann"})";
  EXPECT_EQ(put.body, stored);
  EXPECT_EQ(Do("GET", "/17.json").body, stored);
  EXPECT_EQ(Do("GET", "/17/.json").body, stored);
  EXPECT_EQ(Do("GET", "/17/deep/a.json").body, R"({"b":true})");
  EXPECT_EQ(Do("GET", "/17/list/1.json").body, "5");
  EXPECT_EQ(Do("GET", "/17/gone.json").body, "null");
  EXPECT_EQ(Do("GET", "/17/name/more.json").body, "null");
  EXPECT_EQ(Do("GET", "/.json").body, R"({"17":)" + stored + "}");
}

TEST_F(ServerRest, KeysComeInTheDatabaseOrderIntegersFirstByValue) {
  Create("3", R"({"b":1,"10":2,"a":3,"9":4,"-5":5,"09":6})");
  EXPECT_EQ(Do("GET", "/3.json").body, R"({"-5":5,"9":4,"10":2,"09":6,"a":3,"b":1})");
}

// An array is kept as an object keyed by index, and read back as an array while most of its
// indexes are there, as the hosted database does.
TEST_F(ServerRest, ArraysReadBackAsArraysWhileMostIndexesArePresent) {
  const struct {
    const char* written;
    const char* read;
  } cases[] = {
      {R"([1,2,3])", R"([1,2,3])"},
      {R"([1,null,3])", R"([1,null,3])"},
      {R"([null,null,3])", R"({"2":3})"},
      {R"({"0":"a","1":"b"})", R"(["a","b"])"},
      {R"({"1":"a","2":"b"})", R"([null,"a","b"])"},
      {R"({"0":"a","5":"b"})", R"({"0":"a","5":"b"})"},
      {R"({"0":"a","x":"b"})", R"({"0":"a","x":"b"})"},
      {R"({"00":"a"})", R"({"00":"a"})"},
      {R"([[],{},null])", "null"},
      {R"([[1],[2,[3]]])", R"([[1],[2,[3]]])"},
  };
  const std::string secret = Create("1", R"({"keep":1})");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const Reply put = Do("PUT", "/1/v.json?auth=" + secret, c.written);
    ASSERT_EQ(put.status, 200) << put.body;
    EXPECT_EQ(put.body, c.read);
    EXPECT_EQ(Do("GET", "/1/v.json").body, c.read);
  }
}

TEST_F(ServerRest, PatchReplacesTheNamedMembersOnlyAndNullRemovesOne) {
  const std::string secret = Create("17", R"({"a":1,"b":{"c":2},"keep":true})");
  const Reply patch = Do("PATCH", "/17.json?auth=" + secret, R"({"b":{"d":3},"e":4,"a":null})");
  ASSERT_EQ(patch.status, 200) << patch.body;
  EXPECT_EQ(patch.body, R"({"a":null,"b":{"d":3},"e":4})");
  EXPECT_EQ(Do("GET", "/17.json").body, R"({"b":{"d":3},"e":4,"keep":true})");

  ASSERT_EQ(Do("PATCH", "/17/b/x.json?auth=" + secret, R"({"y":5})").status, 200);
  EXPECT_EQ(Do("GET", "/17/b.json").body, R"({"d":3,"x":{"y":5}})");
  // A leaf on the way is replaced by the object the patch needs.
  ASSERT_EQ(Do("PATCH", "/17/e.json?auth=" + secret, R"({"z":6})").status, 200);
  EXPECT_EQ(Do("GET", "/17/e.json").body, R"({"z":6})");
}

TEST_F(ServerRest, DeleteAndNullWritesRemoveAndTakeEmptiedParentsWithThem) {
  const std::string secret = Create("17", R"({"a":{"b":1},"c":2,"d":3})");
  const Reply gone = Do("DELETE", "/17/a/b.json?auth=" + secret);
  ASSERT_EQ(gone.status, 200);
  EXPECT_EQ(gone.body, "null");
  EXPECT_EQ(Do("GET", "/17.json").body, R"({"c":2,"d":3})");
  ASSERT_EQ(Do("PUT", "/17/c.json?auth=" + secret, "null").status, 200);
  EXPECT_EQ(Do("GET", "/17.json").body, R"({"d":3})");
  ASSERT_EQ(Do("DELETE", "/17/d.json?auth=" + secret).status, 200);
  EXPECT_EQ(Do("GET", "/17.json").body, "null");
  EXPECT_EQ(Do("GET", "/.json").body, "null");
  // Deleting what is not there is no error.
  EXPECT_EQ(Do("DELETE", "/40/x.json").status, 200);
  EXPECT_EQ(Do("GET", "/.json").body, "null");
}

TEST_F(ServerRest, ShallowListsChildrenAsTrueAndLeavesAsThemselves) {
  Create("17", R"({"n":5,"s":"x","o":{"deep":{"deeper":1}},"f":false})");
  Create("3", R"({"a":1})");
  EXPECT_EQ(Do("GET", "/17.json?shallow=true").body, R"({"f":false,"n":5,"o":true,"s":"x"})");
  EXPECT_EQ(Do("GET", "/.json?shallow=true").body, R"({"3":true,"17":true})");
  EXPECT_EQ(Do("GET", "/17/n.json?shallow=true").body, "5");
  EXPECT_EQ(Do("GET", "/99.json?shallow=true").body, "null");
  EXPECT_EQ(Do("GET", "/17.json?shallow=false").body, R"({"f":false,"n":5,"o":{"deep":{"deeper":1}},"s":"x"})");
}

TEST_F(ServerRest, PrintSilentAnswers204WithNoBodyAndPrettyIndents) {
  const Reply silent = Do("PUT", "/17.json?print=silent", R"({"a":[1,2]})");
  EXPECT_EQ(silent.status, 204);
  EXPECT_EQ(silent.body, "");
  EXPECT_EQ(Do("GET", "/17.json").body, R"({"a":[1,2]})");
  EXPECT_EQ(Do("GET", "/17.json?print=silent").status, 204);
  const Reply pretty = Do("GET", "/17.json?print=pretty");
  EXPECT_EQ(pretty.body, "{\n  \"a\": [\n    1,\n    2\n  ]\n}");
}

TEST_F(ServerRest, TheRootReadsAsAnArrayWhenItsKeysAreMostlyFilled) {
  for (const char* key : {"0", "1", "2"}) Create(key, R"({"k":)" + std::string(key) + "}");
  EXPECT_EQ(Do("GET", "/.json").body, R"([{"k":0},{"k":1},{"k":2}])");
  Create("10", R"({"k":10})");
  EXPECT_EQ(Do("GET", "/.json").body, R"({"0":{"k":0},"1":{"k":1},"2":{"k":2},"10":{"k":10}})");
}

TEST_F(ServerRest, ValuesKeepTheirTypesAndTextExactly) {
  const std::string body =
      R"({"big":9007199254740993,"neg":-2147483648,"f":0.1,"e":1e+300,"s":"tab\t \"q\" \u00e9 \ud83d\ude00","t":true})";
  Create("5", body);
  const Json read = Do("GET", "/5.json").Value();
  EXPECT_EQ(read, Json::parse(body));
  EXPECT_EQ(read["big"].get<uint64_t>(), 9007199254740993ull);
}

}  // namespace
}  // namespace dbserver_test
