// Queries on reads and streams: orderBy "$key", "$value" and a child path, limitToFirst,
// limitToLast, startAt, endAt and equalTo, with the hosted database's ordering of mixed values,
// its errors, the ".indexOn" rules, and query streams that hear only what changes their result.
// The data are the hosted documentation's own examples (its dinosaur facts and scores), kept
// under a player's child, and a root of players as the game keeps it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

using Event = EventReader::Event;

constexpr const char* kRules = R"({
  "rules": {
    ".indexOn": ["stars", "clasic/record"],
    "$player": {
      "dinosaurs": {".indexOn": ["height", "length", "dimensions/height"]},
      "scores": {".indexOn": ".value"}
    }
  }
})";

constexpr const char* kFacts = R"({
  "dinosaurs": {
    "bruhathkayosaurus": {"appeared": -70000000, "height": 25, "length": 44, "order": "saurischia",
                          "vanished": -70000000, "weight": 135000, "dimensions": {"height": 25}},
    "lambeosaurus": {"appeared": -76000000, "height": 2.1, "length": 12.5, "order": "ornithischia",
                     "vanished": -75000000, "weight": 5000, "dimensions": {"height": 2.1}},
    "linhenykus": {"appeared": -85000000, "height": 0.6, "length": 1, "order": "theropoda",
                   "vanished": -75000000, "weight": 3, "dimensions": {"height": 0.6}},
    "pterodactyl": {"appeared": -150000000, "height": 0.6, "length": 0.8, "order": "pterosauria",
                    "vanished": -148500000, "weight": 2, "dimensions": {"height": 0.6}},
    "stegosaurus": {"appeared": -155000000, "height": 4, "length": 9, "order": "ornithischia",
                    "vanished": -150000000, "weight": 2500, "dimensions": {"height": 4}},
    "triceratops": {"appeared": -68000000, "height": 3, "length": 8, "order": "ornithischia",
                    "vanished": -66000000, "weight": 11000, "dimensions": {"height": 3}}
  },
  "scores": {"bruhathkayosaurus": 55, "lambeosaurus": 21, "linhenykus": 80, "pterodactyl": 93,
             "stegosaurus": 5, "triceratops": 22}
})";

class ServerQueries : public ::testing::Test {
 protected:
  ServerQueries() {
    std::ofstream(folder / "rules.json") << kRules;
    server = std::make_unique<TestServer>(folder / "data.sqlite", [this](dbserver::ServerOptions& options) {
      options.rulesFile = folder / "rules.json";
    });
  }
  uint16_t Port() { return server->Port(); }
  Reply Get(const std::string& place, const std::string& query) {
    return Call(Port(), "GET", place + "?" + Escaped(query));
  }
  Json Query(const std::string& place, const std::string& query) {
    const Reply reply = Get(place, query);
    EXPECT_EQ(reply.status, 200) << place << "?" << query << ": " << reply.body;
    return reply.Value();
  }
  // The order a query puts the children in, read as a client must (results are objects): the
  // child that each further limitToFirst adds.
  std::vector<std::string> Order(const std::string& place, const std::string& query, size_t count) {
    std::vector<std::string> order;
    std::set<std::string> before;
    for (size_t n = 1; n <= count; ++n) {
      const std::set<std::string> now = Keys(Query(place, query + "&limitToFirst=" + std::to_string(n)));
      for (const std::string& key : now)
        if (!before.count(key)) order.push_back(key);
      before = now;
    }
    return order;
  }
  std::string Put(const std::string& key, const std::string& body) {
    const Reply reply = Call(Port(), "PUT", "/" + key + ".json" + Auth(key), body);
    EXPECT_EQ(reply.status, 200) << key << ": " << reply.body;
    if (reply.Has("x-owner-secret")) secrets[key] = reply.Header("X-Owner-Secret");
    return reply.body;
  }
  void Delete(const std::string& key) { EXPECT_EQ(Call(Port(), "DELETE", "/" + key + ".json" + Auth(key)).status, 200); }
  std::string Auth(const std::string& key) { return secrets.count(key) ? "?auth=" + secrets[key] : ""; }
  void Player(const std::string& key, int stars, int clasic = 0) {
    Put(key, Json{{"name", "P" + key}, {"stars", stars}, {"clasic", {{"record", clasic}}}}.dump());
  }

  TempFolder folder;
  std::unique_ptr<TestServer> server;
  std::map<std::string, std::string> secrets;
};

TEST_F(ServerQueries, TheDocumentationsExamplesSelectWhatItShows) {
  Put("1", kFacts);
  const std::string dinosaurs = "/1/dinosaurs.json", scores = "/1/scores.json";
  struct Case {
    std::string place, query;
    std::set<std::string> selected;
  };
  const std::vector<Case> cases = {
      {dinosaurs, R"(orderBy="height")", Keys(Json::parse(kFacts)["dinosaurs"])},
      {dinosaurs, R"(orderBy="$key"&limitToFirst=2)", {"bruhathkayosaurus", "lambeosaurus"}},
      {dinosaurs, R"(orderBy="height"&limitToLast=2)", {"bruhathkayosaurus", "stegosaurus"}},
      {dinosaurs, R"(orderBy="height"&startAt=3)", {"bruhathkayosaurus", "stegosaurus", "triceratops"}},
      {dinosaurs, R"(orderBy="height"&endAt=2.1)", {"lambeosaurus", "linhenykus", "pterodactyl"}},
      {dinosaurs, R"(orderBy="height"&equalTo=25)", {"bruhathkayosaurus"}},
      {dinosaurs, R"(orderBy="height"&startAt=3&endAt=5)", {"stegosaurus", "triceratops"}},
      {dinosaurs, R"(orderBy="$key"&startAt="a"&endAt="m")", {"bruhathkayosaurus", "lambeosaurus", "linhenykus"}},
      {dinosaurs, R"(orderBy="$key"&startAt="b"&endAt="b\uf8ff")", {"bruhathkayosaurus"}},
      {dinosaurs, R"(orderBy="dimensions/height"&startAt=3)", {"bruhathkayosaurus", "stegosaurus", "triceratops"}},
      {dinosaurs, R"(orderBy="height"&startAt=5&endAt=3)", {}},
      {scores, R"(orderBy="$value"&limitToLast=3)", {"bruhathkayosaurus", "linhenykus", "pterodactyl"}},
      {scores, R"(orderBy="$value"&startAt=50)", {"bruhathkayosaurus", "linhenykus", "pterodactyl"}},
      {scores, R"(orderBy="$value"&limitToFirst=0)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Json result = Query(c.place, c.query);
    EXPECT_EQ(Keys(result), c.selected);
    for (const std::string& key : c.selected) EXPECT_EQ(result[key], Json::parse(kFacts)[c.place == scores ? "scores" : "dinosaurs"][key]);
  }
  // Equal heights (linhenykus and pterodactyl, 0.6) come by key; the scores by value.
  EXPECT_EQ(Order(dinosaurs, R"(orderBy="height")", 6),
            (std::vector<std::string>{"linhenykus", "pterodactyl", "lambeosaurus", "triceratops", "stegosaurus",
                                      "bruhathkayosaurus"}));
  EXPECT_EQ(Order(scores, R"(orderBy="$value")", 6),
            (std::vector<std::string>{"stegosaurus", "lambeosaurus", "triceratops", "bruhathkayosaurus", "linhenykus",
                                      "pterodactyl"}));
}

// Nulls (no such child), false, true, numbers, strings, objects; equal values by key, with
// integer keys first by number. The same order from the root's index and from a place read whole.
TEST_F(ServerQueries, MixedValuesAreOrderedAsTheHostedDatabaseOrdersThem) {
  const std::vector<std::pair<std::string, Json>> values = {
      {"9", nullptr},  {"10", nullptr},     {"3", false}, {"4", true},   {"12", -2.5},       {"2", 7},
      {"11", 7},       {"5", "Zebra"},      {"6", "a"},   {"7", "b"},    {"1", {{"x", 1}}},  {"8", {{"a", 2}}},
  };
  Json scoresBelow = Json::object();
  for (const auto& [key, value] : values) {
    Json record = {{"name", "P" + key}};
    if (!value.is_null()) record["stars"] = value;
    Put(key, record.dump());
    scoresBelow["k" + key] = value.is_null() ? Json(false) : value;
  }
  const std::vector<std::string> expected = {"9", "10", "3", "4", "12", "2", "11", "5", "6", "7", "1", "8"};
  EXPECT_EQ(Order("/.json", R"(orderBy="stars")", values.size()), expected);
  EXPECT_EQ(Keys(Query("/.json", R"(orderBy="stars"&equalTo=7)")), (std::set<std::string>{"2", "11"}));
  EXPECT_EQ(Keys(Query("/.json", R"(orderBy="stars"&startAt=true&endAt="a")")),
            (std::set<std::string>{"4", "12", "2", "11", "5", "6"}));
  EXPECT_EQ(Keys(Query("/.json", R"(orderBy="stars"&endAt=null)")), (std::set<std::string>{"9", "10"}));
  EXPECT_EQ(Order("/.json", R"(orderBy="$key")", values.size()),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
  EXPECT_EQ(Keys(Query("/.json", R"(orderBy="$key"&limitToLast=1)")), std::set<std::string>{"12"});
  EXPECT_EQ(Keys(Query("/.json", R"(orderBy="$key"&startAt="3"&endAt="5")")), (std::set<std::string>{"3", "4", "5"}));
}

TEST_F(ServerQueries, ARankingByAChildsPathIsReadFromItsIndexAndFollowsEveryWrite) {
  for (int i = 1; i <= 50; ++i) Player(std::to_string(i), i % 10, 1000 - i);
  EXPECT_EQ(Keys(Query("/.json", R"(orderBy="clasic/record"&limitToLast=3)")), (std::set<std::string>{"1", "2", "3"}));
  // Nine players share the top value; the later keys win the last places.
  EXPECT_EQ(Keys(Query("/.json", R"(orderBy="stars"&limitToLast=2)")), (std::set<std::string>{"39", "49"}));
  Player("7", 99);
  Delete("49");
  Player("51", 9);
  EXPECT_EQ(Keys(Query("/.json", R"(orderBy="stars"&limitToLast=3)")), (std::set<std::string>{"7", "51", "39"}));
  const Json top = Query("/.json", R"(orderBy="stars"&limitToLast=1)");
  EXPECT_EQ(top["7"]["stars"], 99) << "each child selected comes whole";

  // Written again after a restart, the index is built from the stored children.
  server.reset();
  server = std::make_unique<TestServer>(folder / "data.sqlite", [this](dbserver::ServerOptions& options) {
    options.rulesFile = folder / "rules.json";
  });
  EXPECT_EQ(Keys(Query("/.json", R"(orderBy="stars"&limitToLast=3)")), (std::set<std::string>{"7", "51", "39"}));
}

TEST_F(ServerQueries, BadQueriesAndUnindexedPathsAreRefusedWithTheReason) {
  Put("1", kFacts);
  struct Case {
    std::string place, query, message;
  };
  const std::vector<Case> cases = {
      {"/.json", R"(orderBy="name")", R"(Index not defined, add ".indexOn": "name", for path "/", to the rules)"},
      {"/1/dinosaurs.json", R"(orderBy="weight")",
       R"(Index not defined, add ".indexOn": "weight", for path "/1/dinosaurs", to the rules)"},
      {"/1/scores.json", R"(orderBy="height")",
       R"(Index not defined, add ".indexOn": "height", for path "/1/scores", to the rules)"},
      {"/.json", R"(orderBy="$value")", R"(Index not defined, add ".indexOn": ".value", for path "/", to the rules)"},
      {"/.json", "limitToFirst=1", "orderBy must be defined when other query parameters are defined"},
      {"/.json", "orderBy=stars", "orderBy must be a valid JSON encoded path"},
      {"/.json", R"(orderBy="a//")", ""},
      {"/.json", R"(orderBy="$key"&limitToFirst=-1)", "limitToFirst must be a whole number of children, 0 or more"},
      {"/.json", R"(orderBy="$key"&limitToLast=x)", "limitToLast must be a whole number of children, 0 or more"},
      {"/.json", R"(orderBy="$key"&limitToFirst=1&limitToLast=1)", "limitToFirst and limitToLast cannot both be given"},
      {"/.json", R"(orderBy="$key"&equalTo="1"&startAt="1")", "equalTo cannot be given with startAt or endAt"},
      {"/.json", R"(orderBy="$key"&startAt=1)", "startAt must be a string when ordering by $key"},
      {"/.json", R"(orderBy="stars"&startAt={"a":1})", "startAt must be a JSON string, number, boolean or null"},
      {"/.json", R"(orderBy="$key"&shallow=true)", "bad query: shallow cannot be given with orderBy"},
      {"/.json", R"(orderBy="$priority")", ""},
      {"/.json", R"(orderBy="$key"&orderBy="$key")", R"(bad query: "orderBy" is given twice)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const Reply reply = Get(c.place, c.query);
    EXPECT_EQ(reply.status, 400) << reply.body;
    if (!c.message.empty()) {
      EXPECT_EQ(reply.Value()["error"], c.message);
    }
  }
  const Reply write = Call(Port(), "PUT", "/1/x.json?" + Escaped(R"(orderBy="$key")"), "1");
  EXPECT_EQ(write.status, 400) << "a query belongs to reads";
  EXPECT_EQ(Query("/1/x.json", R"(orderBy="$key")"), nullptr) << "the refused write wrote nothing";
  // A stream of an unindexed query is refused before it opens.
  EventReader refused(Port(), "/.json?" + Escaped(R"(orderBy="name")"));
  EXPECT_TRUE(Eventually([&] { return refused.Ended(); }));
  EXPECT_EQ(refused.Status(), 400);
}

TEST_F(ServerQueries, AQueryStreamHearsItsResultThenOnlyWhatChangesIt) {
  for (int i = 1; i <= 6; ++i) Player(std::to_string(i), 10 * i);
  EventReader top(Port(), "/.json?" + Escaped(R"(orderBy="stars"&limitToLast=2)"));
  EventReader same(Port(), "/.json?" + Escaped(R"(orderBy="stars"&limitToLast=2)"));
  const Event first = top.WaitFor(1).at(0);
  EXPECT_EQ(first.name, "put");
  EXPECT_EQ(first.data["path"], "/");
  EXPECT_EQ(Keys(first.data["data"]), (std::set<std::string>{"5", "6"}));
  same.WaitFor(1);
  const auto before = server->GetDatabase().QueryCounters();

  Player("1", 15);  // stays below the top: nothing to hear, nothing evaluated
  Player("7", 5);   // a new player below it
  EXPECT_EQ(server->GetDatabase().QueryCounters().evaluations, before.evaluations);

  Player("2", 70);  // enters at the top; 5 leaves
  auto events = top.WaitFor(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].name, "patch");
  EXPECT_EQ(events[1].data["path"], "/");
  EXPECT_EQ(Keys(events[1].data["data"]), (std::set<std::string>{"2", "5"}));
  EXPECT_EQ(events[1].data["data"]["2"]["stars"], 70);
  EXPECT_EQ(events[1].data["data"]["5"], nullptr);

  Player("6", 65);  // moves within the top: its new value only
  events = top.WaitFor(3);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].data["data"], Json::parse(R"({"6":{"clasic":{"record":0},"name":"P6","stars":65}})"));

  Delete("2");  // leaves; the next one comes up
  events = top.WaitFor(4);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[3].data["data"]["2"], nullptr);
  EXPECT_EQ(events[3].data["data"]["5"]["stars"], 50);

  // Both listeners heard the same, from one evaluation per write.
  EXPECT_EQ(same.WaitFor(4).size(), 4u);
  EXPECT_EQ(server->GetDatabase().QueryCounters().evaluations, before.evaluations + 3);
  EXPECT_EQ(server->GetDatabase().QueryCounters().events, before.events + 6);
}

TEST_F(ServerQueries, TheKeyClaimsQueryFollowsTheLargestKey) {
  EventReader last(Port(), "/.json?" + Escaped(R"(orderBy="$key"&limitToLast=1)"));
  EXPECT_EQ(last.WaitFor(1).at(0).data["data"], nullptr);
  Player("1", 0);
  Player("3", 0);
  Player("2", 0);  // not the largest: nothing heard
  Player("10", 0);
  const auto events = last.WaitFor(4);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(Keys(events[1].data["data"]), std::set<std::string>{"1"});
  EXPECT_EQ(Keys(events[2].data["data"]), (std::set<std::string>{"1", "3"}));
  EXPECT_EQ(Keys(events[3].data["data"]), (std::set<std::string>{"3", "10"}));
  EXPECT_EQ(events[3].data["data"]["3"], nullptr);
}

TEST_F(ServerQueries, AStreamBelowAPlayerFollowsItsOwnPlace) {
  Put("1", kFacts);
  EventReader top(Port(), "/1/scores.json?" + Escaped(R"(orderBy="$value"&limitToLast=1)"));
  EXPECT_EQ(top.WaitFor(1).at(0).data["data"], Json::parse(R"({"pterodactyl":93})"));
  ASSERT_EQ(Call(Port(), "PUT", "/1/scores/stegosaurus.json" + Auth("1"), "99").status, 200);
  const auto events = top.WaitFor(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].data["data"], Json::parse(R"({"pterodactyl":null,"stegosaurus":99})"));
}

}  // namespace
}  // namespace dbserver_test
