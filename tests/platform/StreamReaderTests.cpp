// Reading the events of a listener's stream: a put's or patch's data is checked as strictly as
// the game's JSON reader checks text, and split into the members of its value.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/net/StreamReader.h"
#include "platform/services/Json.h"

namespace engine::net {
namespace {

std::vector<StreamEvent> Read(const std::string& stream, EventStreamParser::Limits limits = {}) {
  std::vector<StreamEvent> events;
  StreamReader reader(
      [&](StreamEvent&& e) {
        events.push_back(std::move(e));
        return true;
      },
      limits);
  reader.Feed(stream);
  return events;
}

std::string PutEvent(const std::string& data) { return "event: put\ndata: " + data + "\n\n"; }

std::string Nested(int levels, const std::string& inner = "1") {
  return std::string(static_cast<size_t>(levels), '[') + inner + std::string(static_cast<size_t>(levels), ']');
}

TEST(StreamReader, TakesTheDataThatTheGamesReaderTakes) {
  struct Case {
    std::string value;  // the value of "data"
    bool readable;
  };
  const Case cases[] = {
      {R"({"a":1})", true},
      {R"([1,2,{"b":[]}])", true},
      {R"("text")", true},
      {"-0.5e+10", true},
      {"1E-400", true},  // too small for a double: zero
      {"123456789012345678901234567890", true},
      {"1.7976931348623157e308", true},
      {R"("\ud83d\ude00")", true},
      {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", true},
      {R"("\u0000")", true},
      {R"("\"\\\/\b\f\n\r\t")", true},
      {"true", true},
      {"false", true},
      {"null", true},
      {"{}", true},
      {" \t [ 1 , 2 ] \t", true},
      {Nested(62), true},  // with the event's object: 63 levels
      {Nested(63), true},  // 64
      {Nested(64), false},
      {R"({"a":1,})", false},
      {"[1 2]", false},
      {"[1,]", false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"1e", false},
      {"1e+", false},
      {"+1", false},
      {"-", false},
      {"1e400", false},
      {"-1.8e308", false},
      {"1" + std::string(400, '0'), false},
      {R"("\ud800")", false},
      {R"("\udc00x")", false},
      {R"("\ud800\u0041")", false},
      {R"("\ud800\n")", false},
      {"\"a\tb\"", false},
      {R"("\x")", false},
      {R"("\u12g4")", false},
      {"\"\xC0\xAF\"", false},          // an overlong form
      {"\"\xED\xA0\x80\"", false},      // a surrogate in UTF-8
      {"\"\xF4\x90\x80\x80\"", false},  // past U+10FFFF
      {"\"\xE2\x82\"", false},          // cut short
      {"\"\x80\"", false},
      {"\"\xFF\"", false},
      {"tru", false},
      {"nul", false},
      {"truex", false},
      {R"({"a" 1})", false},
      {R"({1:2})", false},
      {R"({"a":1 "b":2})", false},
      {"", false},
      {"[", false},
      {R"("open)", false},
      {std::string("[1,\0]", 5), false},
      {"\xEF\xBB\xBF" "1", false},
  };
  for (const auto& c : cases) {
    const std::string data = R"({"path":"/","data":)" + c.value + "}";
    // The game's reader is the measure: what it refuses must not reach the mirror.
    ASSERT_EQ(ParseJson(data, nullptr).has_value(), c.readable)
        << "the case itself is wrong: " << c.value;
    const auto events = Read(PutEvent(data));
    ASSERT_EQ(events.size(), 1u) << c.value;
    EXPECT_EQ(events[0].type == StreamEvent::Type::Write, c.readable) << c.value << ": " << events[0].error;
    if (!c.readable) {
      EXPECT_FALSE(events[0].error.empty()) << c.value;
    }
  }
}

TEST(StreamReader, TheEventMustNameAPathAndAValue) {
  const char* cases[] = {
      R"({"data":{}})",
      R"({"path":5,"data":{}})",
      R"({"path":"/"})",
      R"([{"path":"/","data":1}])",
      R"("put")",
      R"({"path":"/","data":1}x)",
      R"({"path":"/","data":1},)",
  };
  for (const char* data : cases) {
    const auto events = Read(PutEvent(data));
    ASSERT_EQ(events.size(), 1u) << data;
    EXPECT_EQ(events[0].type, StreamEvent::Type::Unreadable) << data;
  }
}

TEST(StreamReader, SplitsTheValueIntoCompactMembers) {
  const auto events = Read(
      "event: patch\n"
      "data: { \"extra\" : [ {\"path\": 1} ], \"data\" : { \"b\" : { \"x\" : [ 1 , 2 ] , \"s\" : \" a  b \" } ,\n"
      "data:  \"a\" : null , \"c\\u0041\\/\" : -5e3, \"b\":true } , \"path\" : \"/17\\/x\" }\n\n");
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0].type, StreamEvent::Type::Write) << events[0].error;
  const StreamWrite& w = events[0].write;
  EXPECT_EQ(w.kind, StreamWrite::Kind::Patch);
  EXPECT_EQ(w.path, "/17/x");
  EXPECT_EQ(w.shape, StreamWrite::Shape::Object);
  // The bytes sent less the white space between tokens; repeated names stay for the mirror.
  EXPECT_EQ(w.members, (std::vector<DataSnapshot::Child>{
                           {"b", R"({"x":[1,2],"s":" a  b "})"}, {"a", "null"}, {"cA/", "-5e3"}, {"b", "true"}}));
  EXPECT_EQ(w.memberDepths, (std::vector<int>{2, 0, 0, 0}));
  EXPECT_EQ(w.depth, 3);
}

TEST(StreamReader, KeepsArraysAndSingleValues) {
  auto events = Read(PutEvent(R"({"path":"/","data":[ {"n":0}, null, [[3]] ]})") +
                     PutEvent(R"({"data":"a \"b\"","path":"/"})") + PutEvent(R"({"path":"/","data": 12.5e1 })"));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].write.shape, StreamWrite::Shape::Array);
  EXPECT_EQ(events[0].write.members,
            (std::vector<DataSnapshot::Child>{{"0", R"({"n":0})"}, {"1", "null"}, {"2", "[[3]]"}}));
  EXPECT_EQ(events[0].write.memberDepths, (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(events[1].write.shape, StreamWrite::Shape::Scalar);
  EXPECT_EQ(events[1].write.scalar, R"("a \"b\"")");
  EXPECT_EQ(events[2].write.scalar, "12.5e1");
}

TEST(StreamReader, TheNameThatCountsMayComeAfterTheData) {
  const auto events = Read(
      "event: keep-alive\ndata: {\"path\":\"/\",\"data\":{\"1\":1}}\nevent: put\n\n"
      "event: put\ndata: {\"path\":\"/\",\"data\":{\"1\":1}}\nevent: keep-alive\n\n"
      "event: something-new\ndata: whatever\n\n"
      "data: no name\n\n"
      "event: cancel\ndata: null\n\n"
      "event: put\ndata: {\"path\":\"/\",\"data\":{}}\n\n");
  ASSERT_EQ(events.size(), 3u) << "nothing is read after a cancel";
  EXPECT_EQ(events[0].type, StreamEvent::Type::Write);
  EXPECT_EQ(events[1].type, StreamEvent::Type::KeepAlive);
  EXPECT_EQ(events[2].type, StreamEvent::Type::Cancel);
}

TEST(StreamReader, EndsAtWhatCannotBeRead) {
  struct Case {
    const char* what;
    std::string stream;
    StreamEvent::Type last;
  };
  const Case cases[] = {
      {"auth_revoked", "event: auth_revoked\ndata: credential is no longer valid\n\n", StreamEvent::Type::AuthRevoked},
      {"bad JSON", PutEvent("{not json"), StreamEvent::Type::Unreadable},
      {"a line over the bound", "event: " + std::string(5000, 'x') + "\n", StreamEvent::Type::Unreadable},
      {"an event over the bound", "event: put\ndata: " + std::string(70000, ' ') + "\n\n", StreamEvent::Type::Unreadable},
  };
  for (const auto& c : cases) {
    std::vector<StreamEvent> events;
    StreamReader reader(
        [&](StreamEvent&& e) {
          events.push_back(std::move(e));
          return true;
        },
        {.maxLineBytes = 4096, .maxEventBytes = 65536});
    EXPECT_FALSE(reader.Feed(c.stream + PutEvent(R"({"path":"/","data":1})"))) << c.what;
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events[0].type, c.last) << c.what;
    EXPECT_FALSE(reader.Feed(PutEvent(R"({"path":"/","data":1})"))) << c.what;
    EXPECT_EQ(events.size(), 1u) << c.what;
  }
}

}  // namespace
}  // namespace engine::net
