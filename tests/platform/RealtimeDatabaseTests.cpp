// The database client's listener over real HTTP on loopback, against a small server that plays
// the streaming protocol as each case needs: events, redirects, refusals, garbage, silence and
// broken connections.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/net/RealtimeDatabase.h"
#include "server/GzipEncoder.h"
#include "tests/platform/FakeHttpServer.h"
#include "tests/platform/GameThreadLoop.h"

namespace engine::net {
namespace {

using namespace std::chrono_literals;
using fake::BodyStream;
using fake::HttpReply;
using fake::HttpRequest;
using Clock = std::chrono::steady_clock;
using Children = std::vector<DataSnapshot::Child>;

std::string Event(const std::string& name, const std::string& path, const std::string& data) {
  return "event: " + name + "\ndata: {\"path\":\"" + path + "\",\"data\":" + data + "}\n\n";
}
std::string Put(const std::string& path, const std::string& data) { return Event("put", path, data); }
std::string Patch(const std::string& path, const std::string& data) { return Event("patch", path, data); }
const std::string kKeepAlive = "event: keep-alive\ndata: null\n\n";

RealtimeDatabase::Options Quick() {
  RealtimeDatabase::Options options;
  options.firstRetry = 100ms;
  options.longestRetry = 1s;
  return options;
}

// A listener of a place on a fake server, and what the game thread heard of it.
class ListenRig {
 public:
  using Answer = std::function<HttpReply(ListenRig&, const HttpRequest&)>;
  // By default every request gets a new event stream, which the test writes.
  explicit ListenRig(Answer answer = {}) : answer_(answer ? std::move(answer) : &ListenRig::NewStream) {
    Log::SetEcho(false);
    Log::Clear();
  }
  ~ListenRig() { database.reset(); }

  HttpReply NewStream(const HttpRequest&) {
    auto stream = std::make_shared<BodyStream>();
    std::lock_guard lock(mutex_);
    streams_.push_back(stream);
    added_.notify_all();
    return HttpReply::Stream(stream);
  }
  // The stream of the `n`th request that got one, once it came.
  std::shared_ptr<BodyStream> Stream(size_t n) {
    std::unique_lock lock(mutex_);
    added_.wait_for(lock, fake::kDeadline, [&] { return streams_.size() > n; });
    return streams_.size() > n ? streams_[n] : std::make_shared<BodyStream>();
  }

  void Listen(const std::string& path = "", RealtimeDatabase::Options options = Quick()) {
    database = std::make_unique<RealtimeDatabase>(server.BaseUrl(), game.queue, options);
    database->Listen(path, [this](const ValueEvent& event) {
      offThread = offThread || !game.OnThisThread();
      values.push_back(event);
    });
  }
  bool WaitForValues(size_t count) {
    return game.RunUntil([&] { return values.size() >= count; });
  }
  static Children Kids(const ValueEvent& event) { return event.snapshot ? event.snapshot->Children() : Children{}; }

 private:
  Answer answer_;
  std::mutex mutex_;
  std::condition_variable added_;
  std::vector<std::shared_ptr<BodyStream>> streams_;

 public:
  fake::FakeHttpServer server{[this](const HttpRequest& request) { return answer_(*this, request); }};
  fake::GameThreadLoop game;
  std::vector<ValueEvent> values;
  bool offThread = false;
  std::unique_ptr<RealtimeDatabase> database;
};

std::vector<std::string> PausesLogged() {
  std::vector<std::string> pauses;
  for (const auto& entry : Log::Entries())
    if (const size_t at = entry.text.find("opening it again in "); at != std::string::npos)
      pauses.push_back(entry.text.substr(at + 20));
  return pauses;
}

TEST(DatabaseListener, TheFirstPutAndEveryChangeReachTheGameThread) {
  ListenRig rig;
  rig.Listen();
  auto stream = rig.Stream(0);
  stream->Send(Put("/", R"({"1":{"name":"b"},"0":{"name":"a"}})"));
  ASSERT_TRUE(rig.WaitForValues(1));
  const auto first = rig.values[0].snapshot;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Children(), (Children{{"0", R"({"name":"a"})"}, {"1", R"({"name":"b"})"}}));

  const HttpRequest request = rig.server.Requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.path, "/.json");
  EXPECT_EQ(request.Header("Accept"), "text/event-stream");

  // A keep-alive is no value: the values that follow it are the writes' and nothing else.
  stream->Send(Put("/1/name", "\"B\"") + kKeepAlive + Patch("/", R"({"2":{"name":"c"},"0":null})"));
  ASSERT_TRUE(rig.WaitForValues(3));
  EXPECT_EQ(ListenRig::Kids(rig.values[1]), (Children{{"0", R"({"name":"a"})"}, {"1", R"({"name":"B"})"}}));
  EXPECT_EQ(ListenRig::Kids(rig.values[2]), (Children{{"1", R"({"name":"B"})"}, {"2", R"({"name":"c"})"}}));
  EXPECT_EQ(first->Children(), (Children{{"0", R"({"name":"a"})"}, {"1", R"({"name":"b"})"}}))
      << "a value the game holds never changes";
  for (const auto& value : rig.values) EXPECT_TRUE(value.error.empty()) << value.error;
  EXPECT_FALSE(rig.offThread) << "every value is heard on the game thread";
  EXPECT_EQ(rig.server.Requests().size(), 1u);
}

TEST(DatabaseListener, ListensToAPlaceBelowTheRoot) {
  ListenRig rig;
  rig.Listen("/boards/eu west/");
  rig.Stream(0)->Send(Put("/", R"({"a":1})"));
  ASSERT_TRUE(rig.WaitForValues(1));
  EXPECT_EQ(rig.server.Requests().at(0).path, "/boards/eu west.json");
  EXPECT_EQ(ListenRig::Kids(rig.values[0]), (Children{{"a", "1"}}));
}

TEST(DatabaseListener, FollowsARedirect) {
  ListenRig rig([](ListenRig& self, const HttpRequest& request) {
    if (request.path != "/.json") return self.NewStream(request);
    HttpReply moved;
    moved.status = 307;
    moved.headers = {{"Location", self.server.BaseUrl() + "elsewhere/.json?ns=game"}};
    return moved;
  });
  rig.Listen();
  rig.Stream(0)->Send(Put("/", R"({"7":{"name":"x"}})"));
  ASSERT_TRUE(rig.WaitForValues(1));
  EXPECT_EQ(ListenRig::Kids(rig.values[0]), (Children{{"7", R"({"name":"x"})"}}));
  const auto requests = rig.server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/elsewhere/.json");
  EXPECT_EQ(requests[1].Argument("ns"), "game");
  EXPECT_EQ(requests[1].Header("Accept"), "text/event-stream");
}

TEST(DatabaseListener, AnAnswerThatIsNoEventStreamIsAnErrorAndIsAskedAgainLater) {
  struct Case {
    int status;
    std::string type;
    std::string body;
  };
  const Case cases[] = {
      {404, "text/html", "<html>not found</html>"},
      {200, "text/html", "<html><body>a captive portal</body></html>"},
      {200, "application/json", R"({"0":{"name":"a"}})"},
      {401, "application/json", R"({"error":"Permission denied"})"},
      {500, "", ""},
      {204, "", ""},
  };
  for (const auto& c : cases) {
    ListenRig rig([&c](ListenRig&, const HttpRequest&) {
      HttpReply reply;
      reply.status = c.status;
      if (!c.type.empty()) reply.headers = {{"Content-Type", c.type}};
      reply.body = c.body;
      return reply;
    });
    rig.Listen();
    ASSERT_TRUE(rig.WaitForValues(2)) << c.status << " " << c.type;
    for (const auto& value : rig.values) {
      EXPECT_EQ(value.snapshot, nullptr) << c.status;
      EXPECT_NE(value.error.find(std::to_string(c.status)), std::string::npos) << value.error;
    }
    const auto requests = rig.server.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_GE(requests[1].at - requests[0].at, Quick().firstRetry) << "asked again only after a pause";
    EXPECT_TRUE(Log::Contains("instead of an event stream", Log::Level::Error));
  }
}

TEST(DatabaseListener, GarbageIsAnErrorAndTheStreamIsOpenedAgain) {
  const std::string garbage[] = {
      "event: put\ndata: {not json\n\n",
      "event: put\ndata: {\"path\":\"/\"}\n\n",
      "event: patch\ndata: {\"path\":\"/\",\"data\":5}\n\n",
      "event: put\ndata: {\"path\":\"/\",\"data\":{\"a\":1}}}\n\n",
      "event: put\ndata: {\"path\":\"/\",\"data\":" + std::string(100, '[') + "\n\n",
      std::string("\0\x01\xff\xfe\nevent: put\ndata: \xff\xfe\n\n", 26),
      std::string(5000, 'x') + "\n",
  };
  for (const auto& bad : garbage) {
    ListenRig rig;
    rig.Listen();
    rig.Stream(0)->Send(Put("/", R"({"0":{"n":0}})") + bad + Put("/", R"({"9":{"n":9}})"));
    ASSERT_TRUE(rig.WaitForValues(2)) << bad;
    EXPECT_EQ(ListenRig::Kids(rig.values[0]), (Children{{"0", R"({"n":0})"}})) << bad;
    EXPECT_EQ(rig.values[1].snapshot, nullptr) << bad;
    EXPECT_NE(rig.values[1].error.find("cannot"), std::string::npos) << rig.values[1].error;
    // Nothing after the garbage was read; a new stream brings the place back.
    rig.Stream(1)->Send(Put("/", R"({"1":{"n":1}})"));
    ASSERT_TRUE(rig.WaitForValues(3)) << bad;
    EXPECT_EQ(ListenRig::Kids(rig.values[2]), (Children{{"1", R"({"n":1})"}})) << bad;
  }
}

// A stream in gzip is decoded; one whose compressed bytes go bad is an error, the place keeps
// what came before, and a new stream brings it back.
TEST(DatabaseListener, AGzipStreamIsDecodedAndABrokenOneIsAnErrorThatLosesNothing) {
  ListenRig rig([](ListenRig& self, const HttpRequest& request) {
    HttpReply reply = self.NewStream(request);
    reply.headers.push_back({"Content-Encoding", "gzip"});
    return reply;
  });
  rig.Listen();
  dbserver::GzipEncoder encoder(dbserver::GzipEncoder::Use::Stream);
  std::string packed;
  encoder.Add(Put("/", R"({"0":{"n":0}})"), packed, true);
  auto first = rig.Stream(0);
  first->Send(packed);
  ASSERT_TRUE(rig.WaitForValues(1));
  EXPECT_EQ(ListenRig::Kids(rig.values[0]), (Children{{"0", R"({"n":0})"}}));
  EXPECT_NE(rig.server.Requests().at(0).Header("Accept-Encoding").find("gzip"), std::string::npos);

  packed.clear();
  encoder.Add(Put("/1", R"({"n":1})"), packed, true);
  first->Send(packed);
  ASSERT_TRUE(rig.WaitForValues(2));
  first->Send("\xff\xff this is no deflate data \x01\x02\x03" + std::string(64, '\x7f'));
  ASSERT_TRUE(rig.WaitForValues(3));
  EXPECT_EQ(rig.values[2].snapshot, nullptr);
  EXPECT_NE(rig.values[2].error.find("cannot be decoded"), std::string::npos) << rig.values[2].error;
  EXPECT_TRUE(Log::Contains("compressed data cannot be decoded", Log::Level::Error));
  EXPECT_EQ(ListenRig::Kids(rig.values[1]), (Children{{"0", R"({"n":0})"}, {"1", R"({"n":1})"}}))
      << "what the place held before the fault is kept";

  dbserver::GzipEncoder again(dbserver::GzipEncoder::Use::Stream);
  packed.clear();
  again.Add(Put("/", R"({"2":{"n":2}})"), packed, true);
  rig.Stream(1)->Send(packed);
  ASSERT_TRUE(rig.WaitForValues(4));
  EXPECT_EQ(ListenRig::Kids(rig.values[3]), (Children{{"2", R"({"n":2})"}}));
}

TEST(DatabaseListener, CancelAndRevokedRightsAreErrorsFollowedByGrowingPauses) {
  struct Case {
    const char* event;
    const char* said;
  };
  const Case cases[] = {{"cancel", "cancelled"}, {"auth_revoked", "revoked"}};
  for (const auto& c : cases) {
    ListenRig rig;
    auto options = Quick();
    options.firstRetry = 200ms;
    rig.Listen("", options);
    const std::string refusal = std::string("event: ") + c.event + "\ndata: null\n\n";
    rig.Stream(0)->Send(Put("/", R"({"0":1})"));
    ASSERT_TRUE(rig.WaitForValues(1));
    const auto firstRefusal = Clock::now();
    rig.Stream(0)->Send(refusal);
    const auto secondRefusal = [&] {
      auto second = rig.Stream(1);
      const auto at = Clock::now();
      second->Send(refusal);
      return at;
    }();
    rig.Stream(2);
    ASSERT_TRUE(rig.WaitForValues(3)) << c.event;
    const auto requests = rig.server.Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_GE(requests[1].at - firstRefusal, 200ms) << c.event;
    EXPECT_GE(requests[2].at - secondRefusal, 400ms) << c.event;
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(rig.values[i].snapshot, nullptr);
      EXPECT_NE(rig.values[i].error.find(c.said), std::string::npos) << rig.values[i].error;
    }
    EXPECT_EQ(PausesLogged(), (std::vector<std::string>{"0.2 s", "0.4 s"})) << c.event;
  }
}

TEST(DatabaseListener, ADroppedStreamIsOpenedAgainAndItsFirstPutReplacesTheMirror) {
  ListenRig rig;
  rig.Listen();
  auto first = rig.Stream(0);
  first->Send(Put("/", R"({"0":{"n":0},"1":{"n":1},"2":{"n":2}})"));
  ASSERT_TRUE(rig.WaitForValues(1));
  // Half an event, then the connection breaks.
  first->Send("event: patch\ndata: {\"path\":\"/\",\"data\":{\"3\":{\"n\"");
  ASSERT_TRUE(first->WaitUntilSent());
  first->Drop();
  // Player 1 left while the stream was down.
  rig.Stream(1)->Send(Put("/", R"({"0":{"n":0},"2":{"n":2}})"));
  ASSERT_TRUE(rig.WaitForValues(2));
  EXPECT_EQ(ListenRig::Kids(rig.values[1]), (Children{{"0", R"({"n":0})"}, {"2", R"({"n":2})"}}));
  EXPECT_TRUE(rig.values[1].error.empty()) << "a dropped stream is no error for the game";
  EXPECT_EQ(rig.values.size(), 2u);
  EXPECT_FALSE(rig.offThread);
}

TEST(DatabaseListener, ASilentStreamIsDroppedButKeepAlivesKeepItOpen) {
  ListenRig rig;
  auto options = Quick();
  options.silenceLimit = 1000ms;
  rig.Listen("", options);
  auto stream = rig.Stream(0);
  stream->Send(Put("/", R"({"0":1})"));
  ASSERT_TRUE(rig.WaitForValues(1));
  // Keep-alives ten times as often as the limit, for more than twice the limit.
  auto lastSent = Clock::now();
  for (const auto until = Clock::now() + 2500ms; Clock::now() < until;) {
    stream->Send(kKeepAlive);
    lastSent = Clock::now();
    rig.game.RunUntil([&] { return Clock::now() - lastSent >= 100ms; });
  }
  EXPECT_EQ(rig.server.Requests().size(), 1u);
  ASSERT_TRUE(rig.server.WaitForRequests(2)) << "the silent stream is given up";
  EXPECT_GE(rig.server.Requests()[1].at - lastSent, 1000ms);
  EXPECT_TRUE(Log::Contains("no data for"));
  EXPECT_EQ(rig.values.size(), 1u);
}

TEST(DatabaseListener, AStreamThatLivedStartsThePausesOver) {
  ListenRig rig([](ListenRig& self, const HttpRequest& request) {
    if (self.server.Requests().size() <= 2) {
      HttpReply missing;
      missing.status = 404;
      return missing;
    }
    return self.NewStream(request);
  });
  auto options = Quick();
  options.firstRetry = 200ms;
  options.healthyAfter = 300ms;
  rig.Listen("", options);
  auto stream = rig.Stream(0);  // the third request
  stream->Send(Put("/", R"({"0":1})"));
  ASSERT_TRUE(rig.game.RunUntil([&] { return rig.values.size() == 3; }));
  const auto opened = rig.server.Requests().at(2).at;
  rig.game.RunUntil([&] { return Clock::now() - opened >= 400ms; });
  stream->Drop();
  ASSERT_TRUE(rig.server.WaitForRequests(4));
  EXPECT_EQ(PausesLogged(), (std::vector<std::string>{"0.2 s", "0.4 s", "0.2 s"}));
}

int ListeningSocketWithAFullBacklog(uint16_t* port, int* waiting) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  // One connection that is never accepted fills the queue: the next handshake goes unanswered.
  *waiting = socket(AF_INET, SOCK_STREAM, 0);
  connect(*waiting, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

TEST(DatabaseListener, TheDestructorReturnsPromptlyWhereverTheStreamIs) {
  auto destroyQuickly = [](std::unique_ptr<RealtimeDatabase>& database, const char* where) {
    const auto start = Clock::now();
    database.reset();
    EXPECT_LT(Clock::now() - start, 3s) << where;
  };
  {
    ListenRig rig([](ListenRig& self, const HttpRequest&) {
      while (!self.server.Stopping()) std::this_thread::sleep_for(5ms);
      return HttpReply{};
    });
    rig.Listen();
    ASSERT_TRUE(rig.server.WaitForRequests(1));
    destroyQuickly(rig.database, "waiting for the answer");
  }
  {
    ListenRig rig;
    rig.Listen();
    rig.Stream(0)->Send("event: put\ndata: {\"path\":\"/\",\"data\":{");
    ASSERT_TRUE(rig.Stream(0)->WaitUntilSent());
    destroyQuickly(rig.database, "in the middle of an event");
  }
  {
    ListenRig rig([](ListenRig&, const HttpRequest&) {
      HttpReply missing;
      missing.status = 404;
      return missing;
    });
    auto options = Quick();
    options.firstRetry = 60s;
    rig.Listen("", options);
    ASSERT_TRUE(rig.game.RunUntil([] { return Log::Contains("opening it again in 60.0 s"); }));
    destroyQuickly(rig.database, "in a pause");
  }
  {
    uint16_t port = 0;
    int waiting = -1;
    const int listening = ListeningSocketWithAFullBacklog(&port, &waiting);
    fake::GameThreadLoop game;
    auto options = Quick();
    options.connectTimeout = 60s;
    auto database = std::make_unique<RealtimeDatabase>("http://127.0.0.1:" + std::to_string(port) + "/", game.queue, options);
    database->Listen("", [](const ValueEvent&) {});
    std::this_thread::sleep_for(200ms);  // into the handshake
    destroyQuickly(database, "connecting");
    close(waiting);
    close(listening);
  }
}

TEST(DatabaseListener, ValuesNotYetHeardAreDroppedWithTheClient) {
  ListenRig rig;
  rig.Listen();
  rig.Stream(0)->Send(Put("/", R"({"0":1})"));
  // The line is written once the value was handed to the game thread; the queue is not drained.
  const auto end = Clock::now() + fake::kDeadline;
  while (!Log::Contains(": receiving") && Clock::now() < end) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(Log::Contains(": receiving"));
  rig.database.reset();
  rig.game.queue.Drain();
  EXPECT_TRUE(rig.values.empty());
}

}  // namespace
}  // namespace engine::net
