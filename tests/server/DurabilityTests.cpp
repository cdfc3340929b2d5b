// What survives: a restart serves what was answered, a SIGKILL in the middle of writes loses no
// answered write, and many writers at once lose nothing either.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

TEST(ServerDurability, ARestartServesTheSameDataAndOwners) {
  TempFolder folder;
  std::string secret, root;
  {
    TestServer server(folder / "data.sqlite");
    const uint16_t port = server.Port();
    secret = Call(port, "PUT", "/17.json", R"({"name":"Ann","list":[1,2,3]})").Header("X-Owner-Secret");
    ASSERT_EQ(Call(port, "PATCH", "/17.json?auth=" + secret, R"({"stars":4})").status, 200);
    ASSERT_EQ(Call(port, "PUT", "/3.json", R"({"gone":1})").status, 200);
    ASSERT_EQ(Call(port, "DELETE", "/17/list/0.json?auth=" + secret).status, 200);
    ASSERT_EQ(Call(port, "PUT", "/0.json", R"({"k":"\u00e9"})", {"if-match: null_etag"}).status, 200);
    root = Call(port, "GET", "/.json").body;
  }
  TestServer again(folder / "data.sqlite");
  EXPECT_EQ(Call(again.Port(), "GET", "/.json").body, root);
  EXPECT_EQ(Call(again.Port(), "GET", "/17/list.json").body, "[null,2,3]");
  EXPECT_EQ(Call(again.Port(), "PUT", "/17/stars.json", "5").status, 401);
  EXPECT_EQ(Call(again.Port(), "PUT", "/17/stars.json?auth=" + secret, "5").status, 200);
}

TEST(ServerDurability, ASecondServerCannotOpenTheSameFile) {
  TempFolder folder;
  TestServer first(folder / "data.sqlite");
  EXPECT_THROW(TestServer second(folder / "data.sqlite"), dbserver::StoreError);
  EXPECT_EQ(Call(first.Port(), "PUT", "/1.json", R"({"a":1})").status, 200);
}

TEST(ServerDurability, AFileThatIsNotADatabaseIsRefused) {
  TempFolder folder;
  std::ofstream(folder / "data.sqlite") << "this is a text file, not a database at all";
  EXPECT_THROW(TestServer server(folder / "data.sqlite"), dbserver::StoreError);
  std::ifstream in(folder / "data.sqlite");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "this is a text file, not a database at all");
}

// The real program: killed without warning while writers are at work, then started again.
TEST(ServerDurability, SigkillDuringWritesLosesNoAnsweredWrite) {
  TempFolder folder;
  const std::string data = folder / "data.sqlite";
  const int kWriters = 8;
  std::vector<std::string> secrets(kWriters);
  std::vector<long> acked(kWriters, 0), sent(kWriters, 0);
  long totalAcks = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ServerProcess server({"--port", "0", "--data", data}, folder / "server.log");
    ASSERT_NE(server.Port(), 0) << server.FirstLine();
    // Everything answered in earlier rounds is there.
    for (int w = 0; w < kWriters; ++w) {
      const Reply read = Call(server.Port(), "GET", "/" + std::to_string(100 + w) + "/n.json");
      ASSERT_EQ(read.status, 200);
      const long stored = read.body == "null" ? 0 : std::stol(read.body);
      EXPECT_GE(stored, acked[w]) << "writer " << w;
      EXPECT_LE(stored, sent[w]) << "writer " << w;
      acked[w] = sent[w] = stored;
    }
    std::atomic<long> acks{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        Client client(server.Port());
        const std::string target = "/" + std::to_string(100 + w) + ".json";
        while (true) {
          const long n = sent[w] + 1;
          sent[w] = n;
          const Reply reply =
              client.Call("PUT", target + "?auth=" + secrets[w], R"({"n":)" + std::to_string(n) + "}");
          if (reply.status != 200) return;
          if (reply.Has("x-owner-secret")) secrets[w] = reply.Header("X-Owner-Secret");
          acked[w] = n;
          ++acks;
        }
      });
    ASSERT_TRUE(Eventually([&] { return acks >= 300; }, std::chrono::seconds(60)));
    server.Signal(SIGKILL);
    for (auto& writer : writers) writer.join();
    const int status = server.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    totalAcks += acks;
  }
  ServerProcess last({"--port", "0", "--data", data});
  ASSERT_NE(last.Port(), 0);
  for (int w = 0; w < kWriters; ++w) {
    const long stored = std::stol(Call(last.Port(), "GET", "/" + std::to_string(100 + w) + "/n.json").body);
    EXPECT_GE(stored, acked[w]) << "writer " << w;
    EXPECT_LE(stored, sent[w]) << "writer " << w;
  }
  EXPECT_GE(totalAcks, 900);
}

TEST(ServerProgram, PrintsWhereItListensAndStopsCleanlyOnSigterm) {
  TempFolder folder;
  ServerProcess server({"--port", "0", "--data", folder / "data.sqlite", "--host", "127.0.0.1"});
  ASSERT_EQ(server.FirstLine().rfind("listening on 127.0.0.1:", 0), 0u) << server.FirstLine();
  ASSERT_NE(server.Port(), 0);
  EXPECT_EQ(Call(server.Port(), "PUT", "/1.json", R"({"a":1})").status, 200);
  server.Signal(SIGTERM);
  const int status = server.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  ServerProcess again({"--port", "0", "--data", folder / "data.sqlite"});
  EXPECT_EQ(Call(again.Port(), "GET", "/1.json").body, R"({"a":1})");
  ServerProcess rival({"--port", "0", "--data", folder / "data.sqlite"}, folder / "rival.log");
  const int rivalStatus = rival.Wait();
  EXPECT_TRUE(WIFEXITED(rivalStatus) && WEXITSTATUS(rivalStatus) == 1);
  std::ifstream log(folder / "rival.log");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(log), {}).find("another server is using it"), std::string::npos);
}

TEST(ServerProgram, RefusesBadArgumentsWithExitStatus2) {
  TempFolder folder;
  const std::vector<std::vector<std::string>> cases = {
      {},  // no --data
      {"--data"},
      {"--data", folder / "d.sqlite", "--port", "70000"},
      {"--data", folder / "d.sqlite", "--port", "-1"},
      {"--data", folder / "d.sqlite", "--max-body", "1k"},
      {"--data", folder / "d.sqlite", "--keep-alive", "0"},
      {"--data", folder / "d.sqlite", "--frobnicate", "1"},
  };
  for (const auto& arguments : cases) {
    ServerProcess server(arguments);
    const int status = server.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << testing::PrintToString(arguments);
  }
  ServerProcess help({"--help"});
  EXPECT_EQ(help.FirstLine(), "Usage: ballgame-server --data FILE [options]");
  const int status = help.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ServerConcurrency, TwoHundredWritersAtOnceLoseNothing) {
  TempFolder folder;
  TestServer server(folder / "data.sqlite", [](dbserver::ServerOptions& o) { o.http.connections = {.total = 500, .perAddress = 0}; });
  const uint16_t port = server.Port();
  const std::string shared = Call(port, "PUT", "/77.json", R"({"made":true})").Header("X-Owner-Secret");
  const int kWriters = 200, kRounds = 5;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kWriters; ++t)
    threads.emplace_back([&, t] {
      Client client(port);
      std::string secret;
      for (int round = 1; round <= kRounds; ++round) {
        Reply reply;
        if (t % 2 == 0) {
          // Each its own child...
          reply = client.Call("PUT", "/" + std::to_string(1000 + t) + ".json?auth=" + secret,
                              R"({"n":)" + std::to_string(round) + "}");
          if (round == 1) secret = reply.Header("X-Owner-Secret");
        } else {
          // ...or all the same one, each its own member.
          reply = client.Call("PATCH", "/77.json?auth=" + shared, "{\"m" + std::to_string(t) + "\":" + std::to_string(round) + "}");
        }
        if (reply.status != 200) ++failures;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  const Json all = Call(port, "GET", "/.json").Value();
  for (int t = 0; t < kWriters; ++t) {
    if (t % 2 == 0) EXPECT_EQ(all[std::to_string(1000 + t)]["n"], kRounds) << t;
    else EXPECT_EQ(all["77"]["m" + std::to_string(t)], kRounds) << t;
  }
  EXPECT_EQ(all["77"].size(), 1u + kWriters / 2);
  // Grouped: far fewer commits than writes.
  const auto counters = server.GetDatabase().Counters();
  EXPECT_EQ(counters.writes, 1u + kWriters * kRounds);
  EXPECT_LT(counters.commits, counters.writes);

  // And what was answered is in the file.
  server.Stop();
  TestServer again(folder / "data.sqlite");
  EXPECT_EQ(Call(again.Port(), "GET", "/.json").Value(), all);
}

TEST(ServerConcurrency, OfTwoHundredClaimsOfOneKeyExactlyOneWins) {
  TempFolder folder;
  TestServer server(folder / "data.sqlite", [](dbserver::ServerOptions& o) { o.http.connections = {.total = 500, .perAddress = 0}; });
  std::atomic<int> won{0}, taken{0};
  std::vector<std::thread> threads;
  std::mutex winnerMutex;
  std::string winner;
  for (int t = 0; t < 200; ++t)
    threads.emplace_back([&, t] {
      const Reply reply = Call(server.Port(), "PUT", "/5.json", R"({"by":)" + std::to_string(t) + "}", {"if-match: null_etag"});
      if (reply.status == 200) {
        ++won;
        std::lock_guard lock(winnerMutex);
        winner = reply.body;
      } else if (reply.status == 412) {
        ++taken;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(won, 1);
  EXPECT_EQ(taken, 199);
  EXPECT_EQ(Call(server.Port(), "GET", "/5.json").body, winner);
}

}  // namespace
}  // namespace dbserver_test
