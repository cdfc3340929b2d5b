// Event streams: the first put of the whole value, then every change at, above or below the
// listened place, keep-alives, and the limits that keep one reader from costing the others.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

using Event = EventReader::Event;

// The checks are not fatal, so one wrong event shows all of its differences. A nullptr passed as
// data becomes JSON null.
void ExpectEvent(const Event& event, const std::string& name, const std::string& path, const Json& data) {
  EXPECT_EQ(event.name, name);
  EXPECT_EQ(event.data["path"], path) << event.data.dump();
  EXPECT_EQ(event.data["data"], data) << event.data.dump();
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder,
// database and server.
class ServerStreams : public ::testing::Test {
 protected:
  // Expects exactly 200; tests that look for another status use Call directly.
  Reply Do(const std::string& method, const std::string& target, const std::string& body = "") {
    const Reply reply = Call(server.Port(), method, target, body);
    EXPECT_EQ(reply.status, 200) << method << " " << target << ": " << reply.body;
    return reply;
  }
  // Writes a top-level child and returns the secret from the answer's header, which later writes
  // to that child pass as ?auth=.
  std::string Create(const std::string& key, const std::string& body) {
    return Do("PUT", "/" + key + ".json", body).Header("X-Owner-Secret");
  }

  // Declared before the server, so it is destroyed after it: the database file is closed before
  // its folder goes.
  TempFolder folder;
  TestServer server{folder / "data.sqlite"};
};

TEST_F(ServerStreams, TheFirstEventPutsTheWholeValueOfThePlace) {
  Create("17", R"({"name":"Ann","list":[1,2]})");
  Create("30", R"({"name":"Cy"})");
  EventReader root(server.Port(), "/.json");
  EventReader child(server.Port(), "/17/list.json");
  // Nothing is stored here, and the stream still opens, with null as its first value.
  EventReader nothing(server.Port(), "/99/x.json");
  ExpectEvent(root.WaitFor(1).at(0), "put", "/",
              Json::parse(R"({"17":{"list":[1,2],"name":"Ann"},"30":{"name":"Cy"}})"));
  ExpectEvent(child.WaitFor(1).at(0), "put", "/", Json::parse("[1,2]"));
  ExpectEvent(nothing.WaitFor(1).at(0), "put", "/", nullptr);
  EXPECT_EQ(root.Status(), 200);
  EXPECT_EQ(root.ContentType(), "text/event-stream");
}

TEST_F(ServerStreams, ChangesAtAndBelowThePlaceComeWithTheirPathRelativeToIt) {
  const std::string secret = Create("17", R"({"a":{"b":1}})");
  EventReader root(server.Port(), "/.json");
  EventReader child(server.Port(), "/17.json");
  // Both first events must have come before the writes start. A write that landed before a stream
  // was open would be part of its first put, and the indexes below would shift.
  root.WaitFor(1);
  child.WaitFor(1);
  const std::string auth = "?auth=" + secret;
  Do("PUT", "/17/a/b.json" + auth, "2");
  Do("PATCH", "/17.json" + auth, R"({"c":3,"a":null})");
  Do("PATCH", "/17/d.json" + auth, R"({"e":[5]})");
  Do("DELETE", "/17/c.json" + auth);
  // Another top-level child, so only the root reader should hear of it.
  Do("PUT", "/18.json", R"({"other":true})");

  // One first put and the four writes to 17; paths are relative to /17, so a patch of the place
  // itself has the path "/".
  const auto heard = child.WaitFor(5);
  ASSERT_EQ(heard.size(), 5u);
  ExpectEvent(heard[1], "put", "/a/b", 2);
  ExpectEvent(heard[2], "patch", "/", Json::parse(R"({"a":null,"c":3})"));
  ExpectEvent(heard[3], "patch", "/d", Json::parse(R"({"e":[5]})"));
  ExpectEvent(heard[4], "put", "/c", nullptr);

  // One first put and all five writes, this time with the child's key in front of each path.
  const auto all = root.WaitFor(6);
  ASSERT_EQ(all.size(), 6u);
  ExpectEvent(all[1], "put", "/17/a/b", 2);
  ExpectEvent(all[2], "patch", "/17", Json::parse(R"({"a":null,"c":3})"));
  ExpectEvent(all[5], "put", "/18", Json::parse(R"({"other":true})"));
  // The sibling's write reached the root and no one else.
  Do("PUT", "/17/last.json" + auth, "1");
  // Index 5 is the proof: if the write to /18 had reached this reader, it would stand there in
  // place of "/last".
  ExpectEvent(child.WaitFor(6).at(5), "put", "/last", 1);
}

// Six writes touch the ancestors of b and only three move it: 1 to 5, 5 to {"c":7}, and then to
// nothing. Since the listened place itself is replaced, each event has the path "/".
TEST_F(ServerStreams, AChangeAboveThePlacePutsItsNewValueOnlyWhenThatMoved) {
  const std::string secret = Create("17", R"({"a":{"b":1},"x":1})");
  const std::string auth = "?auth=" + secret;
  EventReader deep(server.Port(), "/17/a/b.json");
  ExpectEvent(deep.WaitFor(1).at(0), "put", "/", 1);
  Do("PUT", "/17.json" + auth, R"({"a":{"b":5},"x":1})");
  Do("PUT", "/17.json" + auth, R"({"a":{"b":5},"x":2})");  // b did not move
  Do("PATCH", "/17.json" + auth, R"({"x":3})");            // nor here
  Do("PATCH", "/17/a.json" + auth, R"({"b":{"c":7}})");
  Do("PUT", "/17/a.json" + auth, R"({"b":{"c":7},"d":1})");  // b did not move
  Do("DELETE", "/17.json" + auth);
  // The delete comes last, so its null at index 3 also shows that the writes which left b alone
  // sent nothing before it.
  const auto heard = deep.WaitFor(4);
  ASSERT_EQ(heard.size(), 4u);
  ExpectEvent(heard[1], "put", "/", 5);
  ExpectEvent(heard[2], "put", "/", Json::parse(R"({"c":7})"));
  ExpectEvent(heard[3], "put", "/", nullptr);
}

TEST_F(ServerStreams, KeepAlivesComeAtTheIntervalWithNullData) {
  // The fixture's server waits 30 seconds between keep-alives, so this test runs one of its own
  // with a short interval.
  TestServer quick(folder / "quick.sqlite", [](dbserver::ServerOptions& o) { o.keepAlive = std::chrono::milliseconds(40); });
  EventReader reader(quick.Port(), "/.json");
  // The `true` counts keep-alives too; by default they are filtered out and the wait would see
  // only the first put.
  const auto events = reader.WaitFor(4, true);
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0].name, "put");
  for (size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i].name, "keep-alive");
    EXPECT_TRUE(events[i].data.is_null());
  }
}

TEST_F(ServerStreams, AnAddressMayHoldOnlySoManyStreams) {
  // A waiting stream learns that its reader left when it next sends: here the keep-alives are quick.
  TestServer limited(folder / "limited.sqlite", [](dbserver::ServerOptions& o) {
    o.limits.streamsPerClient = 2;
    o.keepAlive = std::chrono::milliseconds(50);
  });
  // Held by pointer so that this stream can be closed in the middle of the test.
  auto first = std::make_unique<EventReader>(limited.Port(), "/.json");
  EventReader second(limited.Port(), "/1.json");
  first->WaitFor(1);
  second.WaitFor(1);
  // A refused stream answers at once, so a plain call can read it; an accepted one would stay open
  // until the client's timeout.
  const Reply third = Call(limited.Port(), "GET", "/2.json", "", {"Accept: text/event-stream"});
  EXPECT_EQ(third.status, 429);
  EXPECT_NE(third.Value()["error"].get<std::string>().find("too many streams"), std::string::npos);
  // Plain reads are not streams and are not counted.
  EXPECT_EQ(Call(limited.Port(), "GET", "/2.json").status, 200);
  first.reset();
  // The slot is freed only once the server notices the closed connection, so the fourth stream
  // must wait for the count to fall or it could be refused as well.
  ASSERT_TRUE(Eventually([&] { return limited.GetService().OpenStreams() == 1; }));
  EventReader fourth(limited.Port(), "/2.json");
  EXPECT_EQ(fourth.WaitFor(1).at(0).name, "put");
}

// Opens a stream with these header lines and returns the socket and the answer's status line.
std::pair<int, std::string> OpenRawStream(uint16_t port, const std::string& headers) {
  // The caller owns this socket and must close it, even when the connection failed. Closing it
  // ends the stream, so it must stay open as long as the stream should count.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {fd, "no connection"};
  // Each line in `headers` has to end with \r\n itself; the final \r\n is the blank line that ends
  // the request.
  const std::string request = "GET /.json HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n" + headers + "\r\n";
  (void)send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string head;
  char c;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Reads single bytes so as to stop right after the status line. If the deadline passes first,
  // whatever was read is returned.
  while (head.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0 && recv(fd, &c, 1, 0) == 1) head += c;
  }
  return {fd, head.substr(0, head.find("\r\n"))};
}

// Behind a reverse proxy every player comes from the proxy's address; the proxy names them.
TEST_F(ServerStreams, BehindATrustedProxyStreamsAreCountedByTheForwardedAddress) {
  const auto start = [&](bool trust) {
    // The two servers run side by side, so each gets its own database file.
    return std::make_unique<TestServer>(folder / (trust ? "trusting.sqlite" : "plain.sqlite"), [trust](dbserver::ServerOptions& o) {
      o.limits.streamsPerClient = 1;
      o.http.trustProxy = trust;
    });
  };
  auto trusting = start(true);
  std::vector<int> open;
  const auto status = [&](TestServer& server, const std::string& headers) {
    auto [fd, line] = OpenRawStream(server.Port(), headers);
    // The sockets are kept until the end of the test, since a closed stream would give its place
    // back.
    open.push_back(fd);
    return line;
  };
  EXPECT_EQ(status(*trusting, "X-Forwarded-For: 10.0.0.1\r\n"), "HTTP/1.1 200 OK");
  EXPECT_EQ(status(*trusting, "X-Forwarded-For: 10.0.0.2\r\n"), "HTTP/1.1 200 OK");
  // The last address is the one the proxy added; what the client wrote before it is not trusted.
  EXPECT_EQ(status(*trusting, "X-Forwarded-For: 10.0.0.2, 10.0.0.1\r\n"), "HTTP/1.1 429 Too Many Requests");
  auto plain = start(false);
  // Without trust the header has no effect: both requests count for the loopback address, so the
  // second is over the limit although it names another one.
  EXPECT_EQ(status(*plain, "X-Forwarded-For: 10.0.0.1\r\n"), "HTTP/1.1 200 OK");
  EXPECT_EQ(status(*plain, "X-Forwarded-For: 10.0.0.2\r\n"), "HTTP/1.1 429 Too Many Requests");
  for (int fd : open) close(fd);
}

// A reader that stops reading does not hold the writers: once it is further behind than the
// stream buffer (patches, which replace nothing waiting) it is told so with a cancel event after
// the event it was in, and its connection ends when it reads again.
TEST_F(ServerStreams, AReaderTooFarBehindIsDroppedWhileWritesGoOn) {
  TestServer small(folder / "small.sqlite", [](dbserver::ServerOptions& o) { o.limits.streamBuffer = 256 * 1024; });
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int tiny = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof tiny);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(small.Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET /.json HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n";
  ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  ASSERT_TRUE(Eventually([&] { return small.GetService().OpenStreams() == 1; }));

  const std::string secret = Call(small.Port(), "PUT", "/1.json", R"({"v":0})").Header("X-Owner-Secret");
  const size_t size = 60 * 1024;
  Client writer(small.Port());
  const int writes = 200;  // 12 MB: past the buffer and what the sockets hold
  for (int i = 0; i < writes; ++i) {
    const std::string value = "\"" + std::string(size, static_cast<char>('a' + i % 26)) + "\"";
    ASSERT_EQ(writer.Call("PATCH", "/1.json?auth=" + secret + "&print=silent", "{\"v" + std::to_string(i % 2) + "\":" + value + "}").status, 204);
  }

  size_t received = 0;
  std::string tail;
  char buffer[65536];
  bool closed = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) closed = true;
    else received += static_cast<size_t>(got);
    if (got > 0) tail = (tail + std::string(buffer, static_cast<size_t>(got))).substr(std::max<ssize_t>(0, static_cast<ssize_t>(tail.size()) + got - 200));
  }
  close(fd);
  EXPECT_TRUE(closed);
  // The last event, whole, then the cancel (in a chunk of its own) and the end.
  EXPECT_NE(tail.find("}\n\n\r\n"), std::string::npos) << tail;
  EXPECT_TRUE(tail.ends_with("\r\nevent: cancel\ndata: \"the listener fell more than 262144 bytes behind; listen again\"\n\n\r\n"))
      << tail;
  EXPECT_LT(received, writes * size / 2);
  EXPECT_TRUE(Eventually([&] { return small.GetService().OpenStreams() == 0; }));
  // The others never noticed.
  EventReader fresh(small.Port(), "/1/v1.json");
  EXPECT_EQ(fresh.WaitFor(1).at(0).data["data"].get<std::string>(), std::string(size, static_cast<char>('a' + (writes - 1) % 26)));
}

// A local copy kept from the events alone matches the database after any mix of writes.
TEST_F(ServerStreams, AMirrorBuiltFromTheEventsMatchesWhatIsStored) {
  const std::vector<std::string> keys = {"100", "205", "999"};
  std::map<std::string, std::string> secrets;
  for (const std::string& key : keys) secrets[key] = Create(key, R"({"start":true})");
  EventReader root(server.Port(), "/.json");
  EventReader one(server.Port(), "/205/p.json");
  root.WaitFor(1);
  one.WaitFor(1);

  // The fixed seed makes a failure repeatable with the same build.
  std::mt19937 random(7);
  const std::vector<std::string> names = {"p", "q", "r"};
  const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  // Four kinds of value: a null that deletes, a number, and objects one or two levels deep, so
  // that places keep changing between leaf and object.
  const auto value = [&]() -> std::string {
    switch (random() % 4) {
      case 0: return "null";
      case 1: return std::to_string(random() % 100);
      case 2: return "{\"" + pick(names) + "\":" + std::to_string(random() % 9) + "}";
      default: return "{\"" + pick(names) + "\":{\"" + pick(names) + "\":\"s\"}}";
    }
  };
  for (int i = 0; i < 300; ++i) {
    const std::string key = pick(keys);
    std::string path = "/" + key;
    // Adds zero to two names, so writes land on the child itself, on its members or one level
    // deeper, and the reader at /205/p hears changes from above, at and below its place.
    for (int depth = random() % 3; depth > 0; --depth) path += "/" + pick(names);
    const std::string target = path + ".json?auth=" + secrets[key];
    Reply reply;
    if (random() % 2) reply = Call(server.Port(), "PUT", target, value());
    else reply = Call(server.Port(), "PATCH", target, "{\"" + pick(names) + "\":" + value() + "}");
    // A refused write changes nothing stored, so neither mirror has to account for it.
    if (reply.status == 400) continue;  // a leaf for a whole child
    ASSERT_EQ(reply.status, 200) << reply.body;
    // A child that was emptied is claimed again by its next write.
    if (reply.Has("x-owner-secret")) secrets[key] = reply.Header("X-Owner-Secret");
  }
  // A last write under both places marks the end of what each must have heard.
  const Reply last = Call(server.Port(), "PUT", "/205/p/end.json?auth=" + secrets["205"], "1");
  ASSERT_EQ(last.status, 200) << last.body;
  // "end" is not among the random names, so this path can come only from the marker. Once it is
  // the last event, everything before it has been received too.
  const auto heardTheEnd = [](EventReader& reader, const std::string& path) {
    return Eventually([&] {
      const auto events = reader.Events();
      return !events.empty() && events.back().data["path"] == path;
    });
  };
  ASSERT_TRUE(heardTheEnd(root, "/205/p/end"));
  ASSERT_TRUE(heardTheEnd(one, "/end"));

  // Applies events as a client's mirror would, pruning what a null leaves empty.
  const auto apply = [](Json& mirror, const Event& event) {
    // "/a/b" gives the keys a and b. "/" gives none, because the scan starts at position 1,
    // already the end of the text, and the whole mirror is then replaced.
    const std::string path = event.data["path"];
    std::vector<std::string> keys;
    for (size_t at = 1; at < path.size();) {
      const size_t slash = std::min(path.find('/', at), path.size());
      keys.push_back(path.substr(at, slash - at));
      at = slash + 1;
    }
    // A lambda cannot name itself, so it is passed along as `self` to recurse.
    const auto set = [](Json& root, const std::vector<std::string>& at, const Json& value, auto& self) -> void {
      if (at.empty()) {
        root = value;
        return;
      }
      // A leaf or a null on the way gives way to an object, as a deeper write needs one.
      if (!root.is_object()) root = Json::object();
      self(root[at.front()], std::vector<std::string>(at.begin() + 1, at.end()), value, self);
      // Pruning runs on the way back up. Setting a/b to null in {"a":{"b":1}} erases b, turns the
      // emptied inner object into null, then erases a and leaves the whole mirror null.
      if (root[at.front()].is_null() || (root[at.front()].is_object() && root[at.front()].empty())) root.erase(at.front());
      if (root.empty()) root = nullptr;
    };
    if (event.name == "put") {
      set(mirror, keys, event.data["data"], set);
    } else {
      // A patch sets each of its members separately, so members it does not name stay as they are.
      for (const auto& [name, member] : event.data["data"].items()) {
        auto at = keys;
        at.push_back(name);
        set(mirror, at, member, set);
      }
    }
  };
  // Starts as null, and the first put then fills in the value from before the random writes.
  Json mirror;
  for (const Event& event : root.Events()) apply(mirror, event);
  // No write is under way any more, so the stored value cannot change between the last event and
  // this read.
  EXPECT_EQ(mirror, Call(server.Port(), "GET", "/.json").Value());

  Json part;
  for (const Event& event : one.Events()) apply(part, event);
  // The same check for a nested place, whose mirror also depends on the events caused by writes to
  // the whole child.
  EXPECT_EQ(part, Call(server.Port(), "GET", "/205/p.json").Value());
}

}  // namespace
}  // namespace dbserver_test
