// Requests the server must refuse with a 4xx and {"error": ...}, changing nothing.
#include <gtest/gtest.h>

#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

using dbserver::StoredChild;

std::string Nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"a":)";
  text += "1";
  for (int i = 0; i < levels; ++i) text += "}";
  return text;
}

std::string DeepPath(int keys) {
  std::string path = "/5";
  for (int i = 1; i < keys; ++i) path += "/k";
  return path + ".json";
}

struct BadCase {
  const char* name;
  std::string method;
  std::string target;  // `$S` stands for the owner's secret of /5
  std::string body;
  std::vector<std::string> headers;
  long status;
  const char* error;  // a part of the error text
};

std::vector<BadCase> BadCases() {
  return {
      {"truncated JSON", "PUT", "/5.json?auth=$S", R"({"a":)", {}, 400, "invalid JSON"},
      {"not JSON", "PUT", "/5/a.json?auth=$S", "hello", {}, 400, "invalid JSON"},
      {"empty body", "PUT", "/5/a.json?auth=$S", "", {}, 400, "invalid JSON"},
      {"trailing text", "PUT", "/5/a.json?auth=$S", "1 2", {}, 400, "invalid JSON"},
      {"NUL in the body", "PUT", "/5/a.json?auth=$S", std::string("\"a\0b\"", 5), {}, 400, "NUL"},
      {"bad UTF-8", "PUT", "/5/a.json?auth=$S", "\"\xC3\x28\"", {}, 400, "invalid JSON"},
      {"member twice", "PUT", "/5.json?auth=$S", R"({"a":1,"a":2})", {}, 400, "occurs twice"},
      {"dot in a member", "PUT", "/5.json?auth=$S", R"({"a.b":1})", {}, 400, "cannot hold '.'"},
      {"dollar in a member", "PUT", "/5.json?auth=$S", R"({"x":{"$a":1}})", {}, 400, "cannot hold '$'"},
      {"slash in a member", "PUT", "/5.json?auth=$S", R"({"a/b":1})", {}, 400, "cannot hold '/'"},
      {"bracket in a member", "PUT", "/5.json?auth=$S", R"({"a]":1})", {}, 400, "cannot hold ']'"},
      {"empty member", "PUT", "/5.json?auth=$S", R"({"":1})", {}, 400, "cannot be empty"},
      {"control character in a member", "PUT", "/5.json?auth=$S", "{\"a\\u0001\":1}", {}, 400, "control"},
      {"member too long", "PUT", "/5.json?auth=$S", "{\"" + std::string(769, 'k') + "\":1}", {}, 400, "longer than"},
      {"too deep a value", "PUT", "/5.json?auth=$S", Nested(40), {}, 400, "deeper"},
      {"too deep with its path", "PUT", DeepPath(30) + "?auth=$S", Nested(3), {}, 400, "deeper than 32"},
      {"too deep a path", "GET", DeepPath(33), "", {}, 400, "deeper than 32 keys"},
      {"number out of range", "PUT", "/5/a.json?auth=$S", "1e400", {}, 400, "number overflow"},
      {"a leaf for a child of the root", "PUT", "/5.json?auth=$S", R"("text")", {}, 400, "holds an object"},
      {"write at the root", "PUT", "/.json", R"({"5":{"a":1}})", {}, 400, "root cannot be written"},
      {"patch at the root", "PATCH", "/.json", R"({"6":{"a":1}})", {}, 400, "root cannot be written"},
      {"delete of the root", "DELETE", "/.json", "", {}, 400, "root cannot be written"},
      {"word key at the root", "PUT", "/abc.json", R"({"a":1})", {}, 400, "decimal keys"},
      {"negative key at the root", "PUT", "/-1.json", R"({"a":1})", {}, 400, "decimal keys"},
      {"leading zero at the root", "PUT", "/007.json", R"({"a":1})", {}, 400, "decimal keys"},
      {"key past 32 bits", "PUT", "/2147483648.json", R"({"a":1})", {}, 400, "decimal keys"},
      {"patch of a list", "PATCH", "/5.json?auth=$S", "[1,2]", {}, 400, "PATCH takes an object"},
      {"patch with a dotted member", "PATCH", "/5.json?auth=$S", R"({"a.b":1})", {}, 400, "cannot hold '.'"},
      {"patch with a path member", "PATCH", "/5.json?auth=$S", R"({"a/b":1})", {}, 400, "cannot hold '/'"},
      {"dot-dot in the path", "PUT", "/5/../6.json?auth=$S", R"({"a":1})", {}, 400, "'..' is not a key"},
      {"dot-dot read", "GET", "/5/../../etc.json", "", {}, 400, "'..' is not a key"},
      {"empty key in the path", "PUT", "/5//a.json?auth=$S", "1", {}, 400, "empty key"},
      {"escaped slash in a key", "PUT", "/5/a%2Fb.json?auth=$S", "1", {}, 400, "cannot hold '/'"},
      {"escaped NUL in a key", "PUT", "/5/a%00b.json?auth=$S", "1", {}, 400, "control"},
      {"broken escape", "PUT", "/5/a%zz.json?auth=$S", "1", {}, 400, "percent escape"},
      {"short escape", "GET", "/5/a%2.json", "", {}, 400, "percent escape"},
      {"dot in a path key", "PUT", "/5/a.b.json?auth=$S", "1", {}, 400, "cannot hold '.'"},
      {"hash in a path key", "PUT", "/5/a%23.json?auth=$S", "1", {}, 400, "cannot hold '#'"},
      {"bracket in a path key", "PUT", "/5/%5Bx%5D.json?auth=$S", "1", {}, 400, "cannot hold '['"},
      {"escaped bad UTF-8 in a key", "GET", "/5/%C3%28.json", "", {}, 400, "UTF-8"},
      {"shallow not a boolean", "GET", "/5.json?shallow=yes", "", {}, 400, "shallow is true or false"},
      {"shallow on a write", "PUT", "/5/a.json?shallow=true&auth=$S", "1", {}, 400, "shallow applies to reads"},
      {"unknown print", "GET", "/5.json?print=loud", "", {}, 400, "print is pretty or silent"},
      {"unsupported query", "GET", "/5.json?limit=3", "", {}, 400, "\"limit\" is not supported"},
      {"auth twice", "PUT", "/5/a.json?auth=$S&auth=$S", "1", {}, 400, "given twice"},
      {"escape in the query", "GET", "/5.json?shallow=%G0", "", {}, 400, "percent escape"},
      {"ETag header not a boolean", "GET", "/5.json", "", {"X-Firebase-ETag: maybe"}, 400, "true or false"},
      {"if-match twice", "PUT", "/5/a.json?auth=$S", "1", {"if-match: x", "if-match: y"}, 400, "if-match is given twice"},
      {"if-match on a read", "GET", "/5.json", "", {"if-match: null_etag"}, 400, "if-match applies to"},
      {"shallow stream", "GET", "/5.json?shallow=true", "", {"Accept: text/event-stream"}, 400, "stream takes"},
      {"unknown method", "POST", "/5.json", R"({"a":1})", {}, 404, "the methods are"},
      {"lower-case method", "put", "/5/a.json?auth=$S", "1", {}, 404, "the methods are"},
      {"OPTIONS", "OPTIONS", "/5.json", "", {}, 404, "the methods are"},
      {"no .json", "GET", "/5", "", {}, 404, "paths end in .json"},
      {"upper-case suffix", "PUT", "/5/a.JSON?auth=$S", "1", {}, 404, "paths end in .json"},
      {"nothing but a slash", "GET", "/", "", {}, 404, "paths end in .json"},
  };
}

class ServerBadRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    const Reply made = Call(server.Port(), "PUT", "/5.json", R"({"name":"five","n":[1,2]})");
    ASSERT_EQ(made.status, 200);
    secret = made.Header("X-Owner-Secret");
    ASSERT_FALSE(secret.empty());
  }
  std::vector<StoredChild> Stored() { return server.GetDatabase().Contents(); }

  TempFolder folder;
  TestServer server{folder / "data.sqlite"};
  std::string secret;
};

bool SameRows(const std::vector<StoredChild>& a, const std::vector<StoredChild>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].key != b[i].key || a[i].text != b[i].text || a[i].ownerHash != b[i].ownerHash) return false;
  return true;
}

TEST_F(ServerBadRequests, AreRefusedWithAClearErrorAndChangeNothing) {
  Client client(server.Port());
  for (BadCase c : BadCases()) {
    SCOPED_TRACE(c.name);
    for (size_t at; (at = c.target.find("$S")) != std::string::npos;) c.target.replace(at, 2, secret);
    const auto before = Stored();
    const Reply reply = client.Call(c.method, c.target, c.body, c.headers);
    EXPECT_EQ(reply.status, c.status) << reply.body << reply.error;
    const Json body = reply.Value();
    ASSERT_TRUE(body.is_object() && body.contains("error") && body["error"].is_string()) << reply.body;
    EXPECT_NE(body["error"].get<std::string>().find(c.error), std::string::npos) << body["error"];
    EXPECT_TRUE(SameRows(before, Stored()));
  }
  // The data file holds what it held before, too.
  server.Stop();
  TestServer again(folder / "data.sqlite");
  EXPECT_EQ(Call(again.Port(), "GET", "/.json").body, R"({"5":{"n":[1,2],"name":"five"}})");
}

TEST_F(ServerBadRequests, ABodyOverTheLimitIs413AndOneAtTheLimitIsStored) {
  const size_t limit = server.GetService().Settings().bodyBytes;
  const std::string atLimit = "\"" + std::string(limit - 2, 'x') + "\"";
  const std::string overLimit = "\"" + std::string(limit - 1, 'x') + "\"";
  const auto before = Stored();
  const Reply over = Call(server.Port(), "PUT", "/5/big.json?auth=" + secret, overLimit);
  EXPECT_EQ(over.status, 413);
  EXPECT_NE(over.Value()["error"].get<std::string>().find("larger than 262144 bytes"), std::string::npos);
  EXPECT_TRUE(SameRows(before, Stored()));
  const Reply at = Call(server.Port(), "PUT", "/5/big.json?auth=" + secret + "&print=silent", atLimit);
  EXPECT_EQ(at.status, 204) << at.body;
  EXPECT_EQ(Call(server.Port(), "GET", "/5/big.json").body.size(), limit);
}

// A body sent in chunks has no length to refuse it by: it is counted as it comes.
// Just past the limit, and far past it: the answer is the 413 either way, not a closed connection.
TEST_F(ServerBadRequests, AChunkedBodyOverTheLimitIs413) {
  for (const int chunks : {4, 160}) {
  SCOPED_TRACE(std::to_string(chunks) + " chunks of 64 KB");
  std::string request = "PUT /5/big.json?auth=" + secret +
                        " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  const std::string chunk(64 * 1024, 'x');
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", chunk.size() + 1);
  request += std::string(size) + "\"" + chunk + "\r\n";
  for (int i = 0; i < chunks; ++i) {
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    request += std::string(size) + chunk + "\r\n";
  }
  request += "1\r\n\"\r\n0\r\n\r\n";
  const auto before = Stored();
  const std::string answer = RawExchange(server.Port(), request);
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);
  EXPECT_NE(answer.find(R"({"error":)"), std::string::npos);
  EXPECT_TRUE(SameRows(before, Stored()));
  }
}

// Targets that libcurl will not send: raw bytes on the request line.
TEST_F(ServerBadRequests, RawControlCharactersAndSpacesInTheTargetAreRefused) {
  dbserver::Service& service = server.GetService();
  for (const std::string& target : std::vector<std::string>{"/5/a\x01.json", "/5/a\x7f.json", "/5/a b\tc\x02.json",
                                                           "5.json", std::string("/5/a\0b.json", 11)}) {
    SCOPED_TRACE(target);
    dbserver::Request request;
    request.method = "PUT";
    request.target = target + "?auth=" + secret;
    request.body = "1";
    const auto before = Stored();
    const dbserver::Response response = service.HandleAndWait(request);
    EXPECT_EQ(response.status, 400) << response.body;
    EXPECT_EQ(response.body.rfind(R"({"error":"bad path)", 0), 0u) << response.body;
    EXPECT_TRUE(SameRows(before, Stored()));
  }
}

}  // namespace
}  // namespace dbserver_test
