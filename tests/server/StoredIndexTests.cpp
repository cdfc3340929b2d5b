// The children and their index values live in the data file: a file opened again answers
// queries without making its indexes again, a changed rules file makes them once, a file of the
// older layout is brought to this one, and after many writes from several clients at once every
// query selects what a sort of every child would, on reads and on streams.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "server/Hashing.h"
#include "server/ServerLog.h"
#include "tests/server/ServerTestSupport.h"

namespace dbserver_test {
namespace {

// A server over one data file, started again with the rules it is given, its log kept.
class ServerStoredIndexes : public ::testing::Test {
 protected:
  ~ServerStoredIndexes() override { QuietLog(); }

  void Start(const std::string& indexOn) {
    server.reset();
    std::ofstream(folder / "rules.json") << R"({"rules": {".indexOn": )" + indexOn + "}}";
    {
      std::lock_guard lock(logMutex);
      log.clear();
    }
    dbserver::SetLogSink([this](const std::string& line) {
      std::lock_guard lock(logMutex);
      log.push_back(line);
    });
    server = std::make_unique<TestServer>(File(), [this](dbserver::ServerOptions& options) {
      options.rulesFile = folder / "rules.json";
    });
  }
  std::string File() const { return folder / "data.sqlite"; }
  // The log lines since the last start that hold `words`.
  size_t Logged(const std::string& words) {
    std::lock_guard lock(logMutex);
    return static_cast<size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.find(words) != std::string::npos; }));
  }
  Json Query(const std::string& query) {
    const Reply reply = Call(server->Port(), "GET", "/.json?" + Escaped(query));
    EXPECT_EQ(reply.status, 200) << query << ": " << reply.body;
    return reply.Value();
  }

  TempFolder folder;
  std::unique_ptr<TestServer> server;
  std::mutex logMutex;
  std::vector<std::string> log;
};

TEST_F(ServerStoredIndexes, AReopenedFileKeepsItsIndexesAndChangedRulesMakeThemOnce) {
  Start(R"(["stars"])");
  for (const auto& [key, stars, record] : {std::tuple{"1", 5, 30}, {"2", 9, 10}, {"3", 7, 20}})
    ASSERT_EQ(Call(server->Port(), "PUT", std::string("/") + key + ".json",
                   Json{{"stars", stars}, {"clasic", {{"record", record}}}}.dump())
                  .status,
              200);

  Start(R"(["stars"])");
  EXPECT_EQ(Logged("indexes"), 0u) << "the same rules made the indexes again";
  EXPECT_EQ(Keys(Query(R"(orderBy="stars"&limitToLast=2)")), (std::set<std::string>{"2", "3"}));

  Start(R"(["stars", "clasic/record"])");
  EXPECT_EQ(Logged("made from 3 children"), 1u);
  EXPECT_EQ(Logged("the rules changed"), 1u);
  EXPECT_EQ(Keys(Query(R"(orderBy="clasic/record"&limitToLast=2)")), (std::set<std::string>{"1", "3"}));
  EXPECT_EQ(Keys(Query(R"(orderBy="stars"&limitToFirst=1)")), (std::set<std::string>{"1"}));

  Start(R"(["stars", "clasic/record"])");
  EXPECT_EQ(Logged("indexes"), 0u);
  EXPECT_EQ(Keys(Query(R"(orderBy="clasic/record"&limitToFirst=1)")), (std::set<std::string>{"2"}));
}

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
}

TEST_F(ServerStoredIndexes, AFileOfTheOlderLayoutIsBroughtToThisOneKeepingOwnersAndWhatItCannotServe) {
  const std::string secret = "the-first-players-secret";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA user_version=1;"
             "CREATE TABLE children (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, owner BLOB)");
    Exec(db, "INSERT INTO children VALUES ('1', '{\"name\":\"Ann\",\"stars\":5}', x'" +
                 [&] {
                   std::string hex;
                   for (unsigned char c : dbserver::SecretHash(secret)) {
                     char two[3];
                     std::snprintf(two, sizeof two, "%02x", c);
                     hex += two;
                   }
                   return hex;
                 }() +
                 "'),"
                 "('2', '{\"stars\":9, \"gone\":null}', NULL),"
                 "('12', '{\"stars\":7}', NULL),"
                 "('x', '{\"stars\":1}', NULL),"
                 "('3', '{\"stars\":', NULL)");
    sqlite3_close(db);
  }
  Start(R"(["stars"])");
  EXPECT_EQ(Logged("brought to the new layout: 3 children, 2 rows kept aside"), 1u);
  EXPECT_EQ(Logged("made from 3 children"), 1u);

  EXPECT_EQ(Call(server->Port(), "GET", "/.json").Value(),
            Json::parse(R"({"1":{"name":"Ann","stars":5},"2":{"stars":9},"12":{"stars":7}})"));
  EXPECT_EQ(Keys(Query(R"(orderBy="stars"&limitToLast=2)")), (std::set<std::string>{"2", "12"}));
  EXPECT_EQ(Keys(Query(R"(orderBy="$key"&limitToLast=1)")), (std::set<std::string>{"12"}));
  EXPECT_EQ(Call(server->Port(), "PUT", "/1/stars.json", "6").status, 401) << "the owner was lost";
  EXPECT_EQ(Call(server->Port(), "PUT", "/1/stars.json?auth=" + secret, "6").status, 200);

  Start(R"(["stars"])");
  EXPECT_EQ(Logged("layout"), 0u);
  EXPECT_EQ(Keys(Query(R"(orderBy="stars"&limitToFirst=1)")), (std::set<std::string>{"1"}));
  server.reset();

  // What could not be served is kept in the file, never thrown away.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  std::set<std::string> kept;
  sqlite3_exec(
      db, "SELECT key FROM left_out",
      [](void* out, int, char** values, char**) {
        static_cast<std::set<std::string>*>(out)->insert(values[0]);
        return 0;
      },
      &kept, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(kept, (std::set<std::string>{"3", "x"}));
}

// The hosted ordering, written here apart from the server's: missing, false, true, numbers,
// strings by bytes, objects; ties by key (the root's keys are numbers).
struct Ordered {
  int rank;
  double number;
  std::string text;
};
Ordered OrderOf(const Json* value) {
  if (!value || value->is_null()) return {0, 0, ""};
  if (value->is_boolean()) return {value->get<bool>() ? 2 : 1, 0, ""};
  if (value->is_number()) return {3, value->get<double>(), ""};
  if (value->is_string()) return {4, 0, value->get<std::string>()};
  return {5, 0, ""};
}
int Compare(const Ordered& a, const Ordered& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.number != b.number) return a.number < b.number ? -1 : 1;
  return a.text.compare(b.text);
}

struct Expected {
  std::string path;  // "" orders by key
  std::optional<Json> startAt, endAt;
  std::optional<size_t> first, last;
  std::string Text() const {
    std::string q = "orderBy=" + Json(path.empty() ? "$key" : path).dump();
    if (startAt) q += "&startAt=" + startAt->dump();
    if (endAt) q += "&endAt=" + endAt->dump();
    if (first) q += "&limitToFirst=" + std::to_string(*first);
    if (last) q += "&limitToLast=" + std::to_string(*last);
    return q;
  }
  Json Select(const std::map<int, Json>& children) const {
    std::vector<std::pair<Ordered, int>> picked;
    std::vector<std::string> names;
    for (size_t from = 0; !path.empty(); from = path.find('/', from) + 1) {
      names.push_back(path.substr(from, path.find('/', from) - from));
      if (path.find('/', from) == std::string::npos) break;
    }
    // A key bound: a number when it is one, else a text (after every number).
    const auto keyOrder = [](const std::string& text) {
      char* end = nullptr;
      const long number = std::strtol(text.c_str(), &end, 10);
      return !text.empty() && *end == '\0' ? Ordered{3, static_cast<double>(number), ""} : Ordered{4, 0, text};
    };
    const auto bound = [&](const Json& b) { return path.empty() ? keyOrder(b.get<std::string>()) : OrderOf(&b); };
    for (const auto& [key, child] : children) {
      const Json* at = &child;
      for (const std::string& name : names) at = at && at->is_object() && at->contains(name) ? &(*at)[name] : nullptr;
      const Ordered order = path.empty() ? Ordered{3, static_cast<double>(key), ""} : OrderOf(at);
      if (startAt && Compare(order, bound(*startAt)) < 0) continue;
      if (endAt && Compare(bound(*endAt), order) < 0) continue;
      picked.push_back({order, key});
    }
    std::sort(picked.begin(), picked.end(), [](const auto& a, const auto& b) {
      const int order = Compare(a.first, b.first);
      return order != 0 ? order < 0 : a.second < b.second;
    });
    size_t from = 0, to = picked.size();
    if (first) to = std::min(to, *first);
    if (last) from = to - std::min(to, *last);
    Json out = Json::object();
    for (size_t i = from; i < to; ++i) out[std::to_string(picked[i].second)] = children.at(picked[i].second);
    return out.empty() ? Json() : out;
  }
};

// Applies a query stream's events to what it holds.
void Apply(const std::vector<EventReader::Event>& events, Json& held) {
  for (const EventReader::Event& event : events) {
    if (event.name == "put") held = event.data["data"];
    if (event.name != "patch") continue;
    if (!held.is_object()) held = Json::object();
    for (const auto& [key, value] : event.data["data"].items()) {
      if (value.is_null()) held.erase(key);
      else held[key] = value;
    }
    if (held.empty()) held = Json();
  }
}

TEST_F(ServerStoredIndexes, AfterManyWritesAtOnceEveryQuerySelectsWhatASortOfEveryChildWould) {
  Start(R"(["stars", "clasic/record"])");
  const std::vector<Expected> queries = {
      {"stars", {}, {}, {}, {}},
      {"stars", {}, {}, 5, {}},
      {"stars", {}, {}, {}, 5},
      {"stars", Json(3), Json(7.5), {}, {}},
      {"stars", Json(3), Json(3), {}, {}},
      {"stars", Json(false), Json(true), {}, {}},
      {"stars", {}, Json(nullptr), {}, {}},
      {"stars", Json("10"), {}, {}, 3},
      {"stars", Json(-2), {}, 4, {}},
      {"clasic/record", {}, {}, {}, 4},
      {"clasic/record", Json(20), {}, 3, {}},
      {"", Json("10"), Json("30"), {}, {}},
      {"", {}, {}, {}, 3},
      {"", Json("a"), {}, {}, {}},
  };
  // Streams listening the whole time, ending with what a read gives.
  std::vector<std::unique_ptr<EventReader>> streams;
  for (const Expected& query : queries)
    streams.push_back(std::make_unique<EventReader>(server->Port(), "/.json?" + Escaped(query.Text())));
  for (auto& stream : streams) stream->WaitFor(1);

  // Values of every kind the ordering knows, many of them equal.
  const std::vector<Json> values = {Json(), false, true, 3, 3, 7.5, -2, 20, "10", "a", "a", Json{{"x", 1}}};
  constexpr int kWriters = 4, kKeysEach = 12, kWritesEach = 80;
  std::vector<std::map<int, Json>> held(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      std::mt19937 random(11 + w);
      Client client(server->Port());
      std::map<int, std::string> secrets;
      for (int n = 0; n < kWritesEach; ++n) {
        const int key = 1 + w + kWriters * static_cast<int>(random() % kKeysEach);
        const std::string auth = secrets.count(key) ? "?auth=" + secrets[key] : "";
        const Json stars = values[random() % values.size()], record = values[random() % values.size()];
        Reply reply;
        const int kind = static_cast<int>(random() % 6);
        if (kind == 0) {
          reply = client.Call("DELETE", "/" + std::to_string(key) + ".json" + auth);
          held[w].erase(key);
        } else if (kind == 1 && held[w].count(key)) {
          reply = client.Call("PATCH", "/" + std::to_string(key) + ".json" + auth, Json{{"stars", stars}}.dump());
          if (stars.is_null()) held[w][key].erase("stars");
          else held[w][key]["stars"] = stars;
        } else {
          Json child = {{"name", "P" + std::to_string(key)}};
          if (!stars.is_null()) child["stars"] = stars;
          if (!record.is_null()) child["clasic"] = {{"record", record}};
          reply = client.Call("PUT", "/" + std::to_string(key) + ".json" + auth, child.dump());
          held[w][key] = child;
        }
        ASSERT_EQ(reply.status, 200) << reply.body;
        if (reply.Has("x-owner-secret")) secrets[key] = reply.Header("X-Owner-Secret");
      }
    });
  for (auto& writer : writers) writer.join();
  std::map<int, Json> children;
  for (const auto& some : held) children.insert(some.begin(), some.end());

  for (size_t i = 0; i < queries.size(); ++i) {
    SCOPED_TRACE(queries[i].Text());
    const Json expected = queries[i].Select(children);
    EXPECT_EQ(Query(queries[i].Text()), expected);
    Json streamed;
    EXPECT_TRUE(Eventually([&] {
      streamed = Json();
      Apply(streams[i]->Events(), streamed);
      return streamed == expected;
    }, std::chrono::seconds(5)))
        << "the stream holds " << streamed.dump();
  }
}

}  // namespace
}  // namespace dbserver_test
