// What the game sends the database, request by request, seen by a stand-in for the database:
// the key claim and the uploads, their addresses, headers and bodies to the byte.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "online/FireBaseIntegration.h"
#include "online/SuppliedSettings.h"
#include "tests/gameplay/PlayFieldFixture.h"
#include "tests/platform/FakeHttpServer.h"

namespace {

constexpr const char* kSecret = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

// The largest key in the database is 1; key 2 is taken by another device as this one claims it,
// key 3 is free.
fake::HttpReply Database(const fake::HttpRequest& request, const std::shared_ptr<fake::BodyStream>& stream) {
  if (request.method == "GET") {
    stream->Send("event: put\ndata: {\"path\":\"/\",\"data\":{\"1\":{\"name\":\"Other\",\"stars\":3}}}\n\n");
    return fake::HttpReply::Stream(stream);
  }
  fake::HttpReply reply;
  if (request.path == "/2.json" && request.Header("if-match") == "null_etag") {
    reply.status = 412;
    reply.body = R"({"name":"Other","stars":3})";
  } else if (request.Header("if-match") == "null_etag") {
    reply.headers = {{"X-Owner-Secret", kSecret}};
    reply.body = request.body;
  } else {
    reply.body = request.body;
  }
  return reply;
}

}  // namespace

class FakeDatabaseFirst {
 protected:
  FakeDatabaseFirst()
      : stream(std::make_shared<fake::BodyStream>()),
        database([stream = stream](const fake::HttpRequest& request) { return Database(request, stream); }) {
    setenv("BALLGAME_DATABASE_URL", database.BaseUrl().c_str(), 1);
    SuppliedSettings::Forget();
  }
  ~FakeDatabaseFirst() {
    stream->End();
    unsetenv("BALLGAME_DATABASE_URL");
    SuppliedSettings::Forget();
  }
  std::shared_ptr<fake::BodyStream> stream;
  fake::FakeHttpServer database;
};

class RecordUploadTest : public FakeDatabaseFirst, public PlayFieldTest {
 protected:
  bool Await(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + fake::kDeadline;
    while (std::chrono::steady_clock::now() < deadline && !done()) {
      Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
};

TEST_F(RecordUploadTest, AKeyIsClaimedWhereItIsFreeAndEverySaveSendsTheStoredTextWithTheSecret) {
  ASSERT_TRUE(Await([] { return Settings::GetUserKey() == 3; })) << "key " << Settings::GetUserKey();
  std::vector<fake::HttpRequest> requests = database.Requests();
  ASSERT_GE(requests.size(), 3u);
  // The largest key is asked for by a query, never by reading the whole database.
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/.json");
  EXPECT_EQ(requests[0].Argument("orderBy"), "\"$key\"");
  EXPECT_EQ(requests[0].Argument("limitToLast"), "1");
  std::vector<fake::HttpRequest> claims;
  for (const auto& r : requests)
    if (r.method == "PUT" && r.Header("if-match") == "null_etag") claims.push_back(r);
  ASSERT_EQ(claims.size(), 2u);
  const std::string chosen = claims[0].Header("X-Owner-Secret");
  EXPECT_EQ(chosen.size(), 32u) << "the device chooses its secret and sends it with the claim";
  // The claims: from the key after the largest up, each only where nothing is yet.
  for (int i : {0, 1}) {
    EXPECT_EQ(claims[i].path, "/" + std::to_string(i + 2) + ".json");
    EXPECT_EQ(claims[i].Header("X-Owner-Secret"), chosen);
    EXPECT_EQ(claims[i].Argument("auth"), "") << "no secret in the address, where logs keep it";
    EXPECT_EQ(nlohmann::json::parse(claims[i].body)["userKey"], i + 2) << "the claim carries the key it claims";
  }
  EXPECT_EQ(Settings::GetStoredValue(FireBaseIntegration::kOwnerSecretKey), kSecret);

  Settings::AddCrystals(9);
  Settings::SaveSettings();
  const std::string saved = Saved();
  ASSERT_TRUE(Await([&] {
    for (const auto& r : database.Requests())
      if (r.path == "/3.json" && r.body == saved) return true;
    return false;
  })) << "no upload of the record as the device stores it";
  for (const auto& r : database.Requests()) {
    if (r.path != "/3.json" || r.body != saved) continue;
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.Header("X-Owner-Secret"), kSecret);
    EXPECT_EQ(r.Argument("auth"), "");
    EXPECT_EQ(r.Header("if-match"), "");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
  }
}
