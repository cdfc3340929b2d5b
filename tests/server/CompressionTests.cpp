// Answers in gzip: for the clients whose Accept-Encoding allows it, on reads, queries and event
// streams, decoding to exactly what a client that asks for no coding gets.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "server/GzipEncoder.h"
#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

// The whole of a gzip body, or "not gzip" when zlib cannot read it to its end.
std::string Gunzip(const std::string& bytes) {
  z_stream zs{};
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return "not gzip";
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  int result = Z_OK;
  while (result == Z_OK) {
    char buffer[4096];
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    result = inflate(&zs, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - zs.avail_out);
  }
  inflateEnd(&zs);
  return result == Z_STREAM_END ? out : "not gzip";
}

// A record with a few played levels: a few hundred bytes, as a player's is.
std::string Record(int key) {
  Json levels = Json::array();
  for (int level = 1; level <= 8; ++level) levels.push_back({{"level", level}, {"record", level * key}, {"stars", 3}});
  return Json{{"name", "Player " + std::to_string(key)}, {"userAvatarName", "002-fox"}, {"stars", key % 7},
              {"clasic", {{"record", key * 10}}}, {"mainGames", levels}}
      .dump();
}

TEST(AcceptEncoding, GzipIsTakenWhereTheHeaderAllowsIt) {
  const std::pair<const char*, bool> cases[] = {
      {"gzip", true},           {"GZIP", true},        {"deflate, gzip;q=0.5", true}, {"x-gzip", true},
      {"*", true},              {" br ,gzip ", true},  {"identity", false},           {"gzip;q=0", false},
      {"gzip; q=0.000", false}, {"*;q=0", false},      {"deflate, br", false},        {"", false},
      {"gzipx", false},         {"*, gzip;q=0", false},
  };
  for (const auto& [header, accepted] : cases) EXPECT_EQ(dbserver::AcceptsGzip(header), accepted) << header;
}

class CompressedAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int key = 1; key <= 60; ++key)
      ASSERT_EQ(Call(server.Port(), "PUT", "/" + std::to_string(key) + ".json", Record(key)).status, 200);
  }
  TempFolder folder;
  TestServer server{folder / "data.sqlite"};
};

TEST_F(CompressedAnswers, AReadInGzipDecodesToThePlainAnswer) {
  const char* targets[] = {"/.json", "/7.json", "/.json?orderBy=%22%24key%22&limitToLast=20", "/.json?shallow=true"};
  for (const char* target : targets) {
    const Reply plain = Call(server.Port(), "GET", target);
    const Reply packed = Call(server.Port(), "GET", target, "", {"Accept-Encoding: gzip"});
    ASSERT_EQ(plain.status, 200) << target;
    ASSERT_EQ(packed.status, 200) << target;
    EXPECT_FALSE(plain.Has("content-encoding")) << target;
    EXPECT_EQ(packed.Header("Content-Encoding"), "gzip") << target;
    EXPECT_EQ(packed.Header("Vary"), "Accept-Encoding") << target;
    EXPECT_EQ(Gunzip(packed.body), plain.body) << target;
    EXPECT_LT(packed.body.size(), plain.body.size()) << target;
  }
}

TEST_F(CompressedAnswers, ASmallAnswerOrAClientThatRefusesGzipGetsItPlain) {
  const Reply small = Call(server.Port(), "GET", "/7/stars.json", "", {"Accept-Encoding: gzip"});
  EXPECT_EQ(small.body, "0");
  EXPECT_FALSE(small.Has("content-encoding"));
  for (const char* refusal : {"Accept-Encoding: identity", "Accept-Encoding: gzip;q=0", "Accept-Encoding: br"}) {
    const Reply reply = Call(server.Port(), "GET", "/.json", "", {refusal});
    EXPECT_FALSE(reply.Has("content-encoding")) << refusal;
    EXPECT_EQ(reply.Value().size(), 61u) << refusal;  // an array from index 0
  }
}

// The same query listened to plain and in gzip: the same events, each as soon as it happens
// (a compressed stream that held its events back until its buffer filled would fail this).
TEST_F(CompressedAnswers, AGzipStreamDeliversTheSameEventsAsAPlainOneAsTheyHappen) {
  const std::string target = "/.json?orderBy=%22%24key%22&limitToLast=5";
  EventReader plain(server.Port(), target);
  EventReader packed(server.Port(), target, true);
  ASSERT_EQ(packed.WaitFor(1).size(), 1u);
  ASSERT_EQ(plain.WaitFor(1).size(), 1u);
  EXPECT_EQ(packed.ContentEncoding(), "gzip");
  EXPECT_EQ(plain.ContentEncoding(), "");
  for (int write = 1; write <= 6; ++write) {
    const int key = 60 + write;
    ASSERT_EQ(Call(server.Port(), "PUT", "/" + std::to_string(key) + ".json", Record(key)).status, 200);
    EXPECT_EQ(packed.WaitFor(1 + write).size(), 1u + write) << "write " << write;
  }
  const auto a = plain.WaitFor(7), b = packed.WaitFor(7);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name) << i;
    EXPECT_EQ(a[i].data, b[i].data) << i;
  }
  EXPECT_EQ(b.front().data["data"].size(), 5u) << "the first event is the query's result";
}

}  // namespace
}  // namespace dbserver_test
