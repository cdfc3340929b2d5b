// The protocol's edges: HEAD, oversized headers, and the data file's permissions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

class ServerProtocolEdges : public ::testing::Test {
 protected:
  TempFolder folder;
  TestServer server{folder / "data.sqlite"};
};

TEST_F(ServerProtocolEdges, HeadIsAReadWithoutItsBody) {
  ASSERT_EQ(Call(server.Port(), "PUT", "/5.json", R"({"name":"Ann"})").status, 200);
  for (const std::string target : {"/5.json", "/.json", "/9.json"}) {
    SCOPED_TRACE(target);
    const std::string body = Call(server.Port(), "GET", target).body;
    const std::string answer = RawExchange(server.Port(), "HEAD " + target +
                                                            " HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << answer;
    EXPECT_TRUE(answer.ends_with("\r\n\r\n")) << "no body: " << answer;
  }
}

TEST_F(ServerProtocolEdges, OversizedHeadersGetTheProtocolsError) {
  const std::string answer = RawExchange(
      server.Port(), "PUT /5.json HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'h') +
                         "\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  EXPECT_EQ(answer.rfind("HTTP/1.1 431", 0), 0u) << answer.substr(0, 200);
  EXPECT_NE(answer.find(R"({"error":"the request's headers are larger than 16384 bytes"})"), std::string::npos);
  EXPECT_EQ(Call(server.Port(), "GET", "/5.json").body, "null");
}

TEST_F(ServerProtocolEdges, TheDataFileAndItsJournalAreTheServersUsersAlone) {
  ASSERT_EQ(Call(server.Port(), "PUT", "/5.json", R"({"name":"Ann"})").status, 200);
  for (const std::string file : {"data.sqlite", "data.sqlite-wal"}) {
    struct stat info {};
    ASSERT_EQ(stat((folder / file).c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
  }
}

}  // namespace
}  // namespace dbserver_test
