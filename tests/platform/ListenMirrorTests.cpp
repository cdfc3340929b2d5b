// The local copy of a listened place: puts and patches at any depth, removals, what counts as a
// child, and that a change re-writes only the children it reaches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/ListenMirror.h"
#include "platform/net/StreamReader.h"
#include "platform/services/Json.h"

namespace engine::net {
namespace {

using Children = std::vector<DataSnapshot::Child>;

std::string Event(const std::string& name, const std::string& path, const std::string& data) {
  return "event: " + name + "\ndata: {\"path\":\"" + path + "\",\"data\":" + data + "}\n\n";
}
std::string Put(const std::string& path, const std::string& data) { return Event("put", path, data); }
std::string Patch(const std::string& path, const std::string& data) { return Event("patch", path, data); }

// A stream read into a mirror: each write that applies leaves its value, each that does not
// its reason.
struct Replay {
  ListenMirror mirror;
  std::vector<std::shared_ptr<const DataSnapshot>> values;
  std::vector<std::string> refused;
  StreamReader reader{[this](StreamEvent&& e) {
                        if (e.type != StreamEvent::Type::Write) return true;
                        std::string error;
                        if (mirror.Apply(std::move(e.write), &error))
                          values.push_back(mirror.Value());
                        else
                          refused.push_back(error);
                        return true;
                      },
                      {}};
  const Children& Now() const { return mirror.Value()->Children(); }
};

TEST(ListenMirror, FollowsPutsAndPatchesAtEveryDepth) {
  struct Step {
    std::string event;
    Children after;
  };
  const std::string a = R"({"name":"a"})", b = R"({"name":"b","stars":2})";
  const Step steps[] = {
      // Null members and empty containers are no children; keys come in the database's order.
      {Put("/", R"({"1":)" + b + R"(,"0":)" + a + R"(,"x":null,"e":{},"f":[]})"), {{"0", a}, {"1", b}}},
      {Put("/2", R"({"name":"c"})"), {{"0", a}, {"1", b}, {"2", R"({"name":"c"})"}}},
      {Put("/1/stars", "5"), {{"0", a}, {"1", R"({"name":"b","stars":5})"}, {"2", R"({"name":"c"})"}}},
      {Patch("/", R"({"0":null,"10":{"name":"d"}})"),
       {{"1", R"({"name":"b","stars":5})"}, {"2", R"({"name":"c"})"}, {"10", R"({"name":"d"})"}}},
      // A patch's member names may be paths.
      {Patch("/1", R"({"name":"B","level/at":7})"),
       {{"1", R"({"name":"B","stars":5,"level":{"at":7}})"}, {"2", R"({"name":"c"})"}, {"10", R"({"name":"d"})"}}},
      // A removal takes the containers it leaves empty with it, the child too.
      {Put("/1/level/at", "null"), {{"1", R"({"name":"B","stars":5})"}, {"2", R"({"name":"c"})"}, {"10", R"({"name":"d"})"}}},
      {Put("/2/name", "null"), {{"1", R"({"name":"B","stars":5})"}, {"10", R"({"name":"d"})"}}},
      {Put("/10/name", "[]"), {{"1", R"({"name":"B","stars":5})"}}},
      // Removing what is not there changes nothing.
      {Put("/7/a", "null"), {{"1", R"({"name":"B","stars":5})"}}},
      {Put("/1/none/deeper", "null"), {{"1", R"({"name":"B","stars":5})"}}},
      // Writing below a place that is not an object makes it one.
      {Put("/9/a/b", "1"), {{"1", R"({"name":"B","stars":5})"}, {"9", R"({"a":{"b":1}})"}}},
      {Put("/1/stars/x", "true"), {{"1", R"({"name":"B","stars":{"x":true}})"}, {"9", R"({"a":{"b":1}})"}}},
      {Put("//9///a/", "2"), {{"1", R"({"name":"B","stars":{"x":true}})"}, {"9", R"({"a":2})"}}},
      // Arrays keep their shape where an element is written; elsewhere they become objects.
      {Put("/", R"([{"list":[1,2,3]},null,{"n":2}])"), {{"0", R"({"list":[1,2,3]})"}, {"2", R"({"n":2})"}}},
      {Put("/0/list/1", "9"), {{"0", R"({"list":[1,9,3]})"}, {"2", R"({"n":2})"}}},
      {Put("/0/list/1", "null"), {{"0", R"({"list":{"0":1,"2":3}})"}, {"2", R"({"n":2})"}}},
      {Put("/2/n/5", "1"), {{"0", R"({"list":{"0":1,"2":3}})"}, {"2", R"({"n":{"5":1}})"}}},
      // A single value has no children; a patch turns the place into an object.
      {Put("/", "5"), {}},
      {Patch("/", R"({"a/b":1})"), {{"a", R"({"b":1})"}}},
      // Of a repeated name the later value counts, at the top and in a child.
      {Put("/", R"({"dup":1,"dup":2})"), {{"dup", "2"}}},
      {Put("/k", R"({"a":1,"a":2})"), {{"dup", "2"}, {"k", R"({"a":2})"}}},
      // Patch members in order: a later one sees what an earlier one wrote.
      {Patch("/", R"({"k/b":3,"k":{"c":1},"k/d":4})"), {{"dup", "2"}, {"k", R"({"c":1,"d":4})"}}},
      {Put("/", "null"), {}},
  };
  Replay replay;
  for (const auto& step : steps) {
    replay.reader.Feed(step.event);
    ASSERT_TRUE(replay.refused.empty()) << step.event << replay.refused.front();
    EXPECT_EQ(replay.Now(), step.after) << step.event;
  }
  EXPECT_EQ(replay.values.size(), std::size(steps));
}

TEST(ListenMirror, AChangeCopiesTheOtherChildrenAsTheyWere) {
  Replay replay;
  // Spaces inside texts and escapes as sent stay exactly: the game compares texts to see change.
  replay.reader.Feed(Put("/", R"({"0":{"name":"a  b","x":"\u00e9"},"1":{"n":1.50}})"));
  const auto first = replay.mirror.Value();
  replay.reader.Feed(Put("/1/n", "2"));
  EXPECT_EQ(replay.Now(), (Children{{"0", R"({"name":"a  b","x":"\u00e9"})"}, {"1", R"({"n":2})"}}));
  EXPECT_EQ(first->Children(), (Children{{"0", R"({"name":"a  b","x":"\u00e9"})"}, {"1", R"({"n":1.50})"}}))
      << "a snapshot handed out never changes";
}

TEST(ListenMirror, RefusesWritesItCannotMakeAndStaysAsItWas) {
  auto names = [](int n) {
    std::string path;
    for (int i = 0; i < n; ++i) path += "/a";
    return path;
  };
  const std::string cases[] = {
      Patch("/", "5"),
      Patch("/", R"([{"a":1}])"),
      Patch("/", R"({"":1})"),
      Patch("/", R"({"1":1,"//":2})"),  // the first member is not kept either
      Put(names(66), "1"),              // a child 65 levels deep
      Patch(names(64), R"({"a":[1]})"),
  };
  for (const auto& event : cases) {
    Replay replay;
    replay.reader.Feed(Put("/", R"({"1":{"n":1}})"));
    replay.reader.Feed(event);
    EXPECT_EQ(replay.refused.size(), 1u) << event;
    EXPECT_EQ(replay.Now(), (Children{{"1", R"({"n":1})"}})) << event;
  }
  // The deepest child a reader still takes.
  Replay replay;
  replay.reader.Feed(Put(names(65), "1"));
  ASSERT_TRUE(replay.refused.empty());
  ASSERT_EQ(replay.Now().size(), 1u);
  EXPECT_TRUE(ParseJson(replay.Now()[0].rawJson, nullptr).has_value());
}

TEST(ListenMirror, AnyCutOfTheStreamGivesTheSameValues) {
  const std::string stream =
      ": hello\r\n" + Put("/", R"({ "1" : {"name":"b","x":[1,{"y":"\ud83d\ude00"}]}, "0":{"name":"a"} })") +
      "event: keep-alive\r\ndata: null\r\n\r\n" + Patch("/1", R"({"name":"é","x/1/y":null})") +
      Put("/2", "[1,2]") + Patch("/", R"({"0":null,"3":-1.5e-3})");
  auto valuesOf = [&](const std::vector<size_t>& cuts) {
    Replay replay;
    size_t from = 0;
    for (const size_t cut : cuts) {
      replay.reader.Feed(std::string_view(stream).substr(from, cut - from));
      from = cut;
    }
    replay.reader.Feed(std::string_view(stream).substr(from));
    std::vector<Children> values;
    for (const auto& v : replay.values) values.push_back(v->Children());
    return values;
  };
  const auto whole = valuesOf({});
  ASSERT_EQ(whole.size(), 4u);
  EXPECT_EQ(whole.back(), (Children{{"1", R"({"name":"é","x":{"0":1}})"}, {"2", "[1,2]"}, {"3", "-1.5e-3"}}));
  for (size_t i = 0; i <= stream.size(); ++i) ASSERT_EQ(valuesOf({i}), whole) << "cut at " << i;
  std::vector<size_t> everyByte;
  for (size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(valuesOf(everyByte), whole);
}

}  // namespace
}  // namespace engine::net
