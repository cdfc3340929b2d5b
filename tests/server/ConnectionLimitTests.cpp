// One client cannot take the server's connections: connections are capped per address and in
// all, and a request's headers and body have deadlines. What is refused hears the protocol's JSON
// error on its socket and is closed; nothing of it is stored.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

using namespace std::chrono_literals;

// The status line and the JSON error of a raw answer.
struct RawAnswer {
  int status = 0;
  Json body;
};

RawAnswer Parse(const std::string& raw) {
  RawAnswer answer;
  if (raw.rfind("HTTP/1.1 ", 0) != 0) return answer;
  answer.status = std::stoi(raw.substr(9, 3));
  const size_t body = raw.find("\r\n\r\n");
  if (body != std::string::npos) answer.body = Json::parse(raw.substr(body + 4), nullptr, false);
  return answer;
}

const std::string kGet = "GET /.json HTTP/1.1\r\nHost: x\r\n\r\n";
const std::string kPut = "PUT /5.json HTTP/1.1\r\nHost: x\r\nContent-Length: 9\r\n\r\n{\"v\":1}\r\n";

class ServerConnectionLimits : public ::testing::Test {
 protected:
  void Start(dbserver::ConnectionLimits limits) {
    server = std::make_unique<TestServer>(folder / "data.sqlite",
                                          [&](dbserver::ServerOptions& o) { o.http.connections = limits; });
  }
  // Connections from `from` that the server has taken (each answered one read).
  std::vector<std::unique_ptr<RawConnection>> Hold(const std::string& from, int count) {
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < count; ++i) {
      held.push_back(std::make_unique<RawConnection>(server->Port(), from));
      held.back()->Send(kGet);
      EXPECT_TRUE(Eventually([&] { return held.back()->ReadAvailable().rfind("HTTP/1.1 200", 0) == 0; }, 5s));
    }
    return held;
  }

  TempFolder folder;
  std::unique_ptr<TestServer> server;
};

TEST_F(ServerConnectionLimits, OneAddressGetsNoMoreThanItsShareAndOthersStillConnect) {
  Start({.total = 100, .perAddress = 3});
  auto held = Hold("127.0.0.2", 3);

  RawConnection fourth(server->Port(), "127.0.0.2");
  fourth.Send(kPut);
  const RawAnswer refused = Parse(fourth.ReadUntilClosed(5s));
  EXPECT_TRUE(fourth.Closed());
  EXPECT_EQ(refused.status, 429);
  EXPECT_NE(refused.body.value("error", "").find("too many connections from one address"), std::string::npos)
      << refused.body;
  EXPECT_EQ(Call(server->Port(), "GET", "/5.json").body, "null") << "the refused write is not stored";

  EXPECT_EQ(Hold("127.0.0.3", 1).size(), 1u) << "another address connects";
  held.pop_back();  // one of the three leaves: its place is free again
  EXPECT_TRUE(Eventually([&] {
    RawConnection again(server->Port(), "127.0.0.2");
    again.Send(kGet);
    return Parse(again.ReadUntilClosed(200ms)).status == 200;
  }, 5s));
}

TEST_F(ServerConnectionLimits, AFullServerAnswers503) {
  Start({.total = 2, .perAddress = 0});
  auto first = Hold("127.0.0.2", 1);
  auto second = Hold("127.0.0.3", 1);
  RawConnection third(server->Port(), "127.0.0.4");
  third.Send(kGet);
  const RawAnswer refused = Parse(third.ReadUntilClosed(5s));
  EXPECT_EQ(refused.status, 503);
  EXPECT_TRUE(refused.body.contains("error"));
}

TEST_F(ServerConnectionLimits, SlowHeadersAndSlowBodiesAreCutOffWith408AndStoreNothing) {
  Start({.total = 100, .perAddress = 100, .headers = 300ms, .body = 300ms, .idle = 60s});
  const struct {
    const char* what;
    std::string sent;
  } cases[] = {
      {"nothing at all", ""},
      {"a request line", "PUT /5.json HTTP/1.1\r\n"},
      {"half the headers", "PUT /5.json HTTP/1.1\r\nHost: x\r\nContent-Le"},
      {"half the body", "PUT /5.json HTTP/1.1\r\nHost: x\r\nContent-Length: 9\r\n\r\n{\"v\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection slow(server->Port(), "127.0.0.2");
    slow.Send(c.sent);
    const auto begun = std::chrono::steady_clock::now();
    // A byte now and then does not move the deadline.
    std::string raw;
    for (int i = 0; i < 10 && !slow.Closed(); ++i) {
      raw += slow.ReadUntilClosed(100ms);
      if (!slow.Closed()) slow.Send(c.sent.empty() ? "" : " ");
    }
    raw += slow.ReadUntilClosed(3s);
    EXPECT_TRUE(slow.Closed());
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 3s);
    const RawAnswer answer = Parse(raw);
    EXPECT_EQ(answer.status, 408) << raw;
    EXPECT_NE(answer.body.value("error", "").find("took longer than 0.3 s"), std::string::npos) << raw;
  }
  EXPECT_EQ(Call(server->Port(), "GET", "/5.json").body, "null");
  // A request in time is served as before.
  EXPECT_EQ(Call(server->Port(), "PUT", "/5.json", R"({"v":1})").status, 200);
}

TEST_F(ServerConnectionLimits, AKeptOpenConnectionIsClosedOnceIdleButNotWhileItWaitsOnTheServer) {
  Start({.total = 100, .perAddress = 100, .headers = 300ms, .body = 300ms, .idle = 1s});
  RawConnection idle(server->Port(), "127.0.0.2");
  idle.Send(kGet);
  EXPECT_EQ(Parse(idle.ReadUntilClosed(300ms)).status, 200);
  EXPECT_FALSE(idle.Closed());
  idle.ReadUntilClosed(4s);
  EXPECT_TRUE(idle.Closed()) << "idle past its limit";

  // A stream waits on the server, not on its client: neither deadline ends it.
  EventReader stream(server->Port(), "/.json");
  stream.WaitFor(1);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(Call(server->Port(), "PUT", "/1.json", R"({"v":2})").status, 200);
  EXPECT_EQ(stream.WaitFor(2).size(), 2u);
  EXPECT_FALSE(stream.Ended());
}

TEST(ServerAddressGroups, IPv6AddressesCountByTheirSlash64) {
  EXPECT_EQ(dbserver::AddressGroup("127.0.0.2"), "127.0.0.2");
  EXPECT_EQ(dbserver::AddressGroup("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
  EXPECT_EQ(dbserver::AddressGroup("2001:db8:1:2:bbbb::9"), "2001:db8:1:2::/64");
  EXPECT_EQ(dbserver::AddressGroup("::ffff:10.0.0.7"), "10.0.0.7");
}

}  // namespace
}  // namespace dbserver_test
