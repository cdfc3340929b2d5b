// One client cannot fill the database: new records per address per minute, records per address
// and the database's size are capped, and a refused write changes nothing.
#include <gtest/gtest.h>

#include "server/Quotas.h"
#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

using namespace std::chrono_literals;

// One request from a loopback address of its own.
struct FromReply {
  int status = 0;
  std::string body, secret;
};

FromReply From(const std::string& address, uint16_t port, const std::string& method, const std::string& target,
               const std::string& body = "") {
  RawConnection connection(port, address);
  connection.Send(method + " " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body);
  const std::string raw = connection.ReadUntilClosed(5s);
  FromReply reply;
  const size_t start = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || start == std::string::npos) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  reply.body = raw.substr(start + 4);
  if (const size_t at = raw.find("X-Owner-Secret: "); at != std::string::npos && at < start)
    reply.secret = raw.substr(at + 16, raw.find("\r\n", at) - at - 16);
  return reply;
}

class ServerQuotas : public ::testing::Test {
 protected:
  void Start(dbserver::QuotaLimits quotas) {
    server = std::make_unique<TestServer>(folder / "data.sqlite", [&](dbserver::ServerOptions& o) { o.quotas = quotas; });
  }
  int Claim(const std::string& from, int key) {
    return From(from, server->Port(), "PUT", "/" + std::to_string(key) + ".json", R"({"name":"p"})").status;
  }
  std::string Stored(int key) { return Call(server->Port(), "GET", "/" + std::to_string(key) + ".json").body; }

  TempFolder folder;
  std::unique_ptr<TestServer> server;
};

TEST_F(ServerQuotas, AnAddressMakesSoManyRecordsAMinuteAndOthersStillClaim) {
  Start({.claimsPerMinute = 3, .recordsPerAddress = 0});
  for (int key = 1; key <= 3; ++key) EXPECT_EQ(Claim("127.0.0.2", key), 200);
  const auto refused = From("127.0.0.2", server->Port(), "PUT", "/4.json", R"({"name":"p"})");
  EXPECT_EQ(refused.status, 429);
  EXPECT_NE(Json::parse(refused.body).value("error", "").find("at most 3 a minute"), std::string::npos) << refused.body;
  EXPECT_EQ(Stored(4), "null");
  EXPECT_EQ(Claim("127.0.0.3", 4), 200) << "another address";
  // Writing a record that exists is no new record.
  const std::string secret = Call(server->Port(), "PUT", "/9.json", "{\"v\":1}").Header("X-Owner-Secret");
  EXPECT_EQ(From("127.0.0.2", server->Port(), "PUT", "/9.json?auth=" + secret, R"({"v":2})").status, 200);
}

TEST_F(ServerQuotas, AnAddressHoldsSoManyRecordsAndDeletingOneFreesItsPlace) {
  Start({.claimsPerMinute = 0, .recordsPerAddress = 2});
  const FromReply first = From("127.0.0.2", server->Port(), "PUT", "/1.json", R"({"name":"p"})");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(Claim("127.0.0.2", 2), 200);
  EXPECT_EQ(Claim("127.0.0.2", 3), 429);
  EXPECT_EQ(Stored(3), "null");
  EXPECT_EQ(Claim("127.0.0.3", 3), 200) << "another address";
  EXPECT_EQ(From("127.0.0.2", server->Port(), "DELETE", "/1.json?auth=" + first.secret).status, 200);
  EXPECT_EQ(Claim("127.0.0.2", 4), 200) << "the deleted record's place";
}

TEST_F(ServerQuotas, TheDatabaseGrowsNoFurtherThanItsSizeAndShrinkingIsAlwaysAllowed) {
  Start({.claimsPerMinute = 0, .recordsPerAddress = 0, .databaseBytes = 60});
  const Reply first = Call(server->Port(), "PUT", "/1.json", R"({"pad":"0123456789012345678901234567890123456789"})");
  ASSERT_EQ(first.status, 200);  // 50 bytes stored
  const std::string secret = first.Header("X-Owner-Secret");
  const Reply full = Call(server->Port(), "PUT", "/2.json", R"({"pad":"0123456789"})");
  EXPECT_EQ(full.status, 507);
  EXPECT_NE(full.Value()["error"].get<std::string>().find("the database is full"), std::string::npos);
  EXPECT_EQ(Stored(2), "null");
  EXPECT_EQ(Call(server->Port(), "PATCH", "/1.json?auth=" + secret, R"({"more":"0123456789"})").status, 507);
  EXPECT_EQ(Call(server->Port(), "PUT", "/1.json?auth=" + secret, R"({"pad":"0"})").status, 200) << "smaller";
  EXPECT_EQ(Call(server->Port(), "PUT", "/2.json", R"({"pad":"0123456789"})").status, 200) << "room again";
}

TEST(ServerQuotaCounts, ClaimsComeBackAtTheRateOfTheLimit) {
  dbserver::Quotas quotas({.claimsPerMinute = 3, .recordsPerAddress = 0, .databaseBytes = 0});
  const auto start = dbserver::Quotas::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(quotas.Admit("10.0.0.1", std::to_string(i), true, 10, start));
  EXPECT_TRUE(quotas.Admit("10.0.0.1", "3", true, 10, start + 19s)) << "a claim every 20 s";
  EXPECT_FALSE(quotas.Admit("10.0.0.1", "3", true, 10, start + 21s));
  EXPECT_TRUE(quotas.Admit("10.0.0.1", "4", true, 10, start + 22s));
  EXPECT_FALSE(quotas.Admit("10.0.0.1", "4", false, 10, start + 22s)) << "a write to a record there is no claim";
  EXPECT_TRUE(quotas.Admit("2001:db8::1", "5", true, 10, start + 22s) == std::nullopt);
  EXPECT_EQ(quotas.StoredBytes(), 60u);
}

TEST(ServerRootChildren, AChildThatWouldReadAsAnArrayIsRefusedAndNothingIsStored) {
  TempFolder folder;
  TestServer server(folder / "data.sqlite");
  for (const auto& [target, body] : std::vector<std::pair<std::string, std::string>>{
           {"/5.json", "[1,2]"}, {"/5.json", R"({"0":1,"1":2})"}, {"/5/0.json", "1"}}) {
    SCOPED_TRACE(target + " " + body);
    const Reply refused = Call(server.Port(), "PUT", target, body);
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.Value()["error"].get<std::string>().find("holds an object, not an array"), std::string::npos);
    EXPECT_EQ(Call(server.Port(), "GET", "/5.json").body, "null");
  }
  EXPECT_EQ(Call(server.Port(), "PUT", "/5.json", R"({"list":[1,2]})").status, 200) << "arrays below are fine";
}

}  // namespace
}  // namespace dbserver_test
