// The framing of a server-sent event stream: lines, fields, events, limits, and bytes that come
// in pieces cut anywhere.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/net/EventStreamParser.h"

namespace engine::net {
namespace {

using Events = std::vector<std::pair<std::string, std::string>>;  // name, data

struct Recorder : EventStreamParser::Handler {
  Events events;
  std::string data;
  size_t stopAfter = 0;  // 0: never
  void OnData(std::string_view piece) override { data.append(piece); }
  bool OnEvent(std::string_view name) override {
    events.emplace_back(name, std::exchange(data, {}));
    return stopAfter == 0 || events.size() < stopAfter;
  }
};

// The events of `stream` fed in the pieces that `cuts` (ascending offsets) make.
Events Parse(const std::string& stream, const std::vector<size_t>& cuts = {},
             EventStreamParser::Limits limits = {}) {
  Recorder recorder;
  EventStreamParser parser(recorder, limits);
  size_t from = 0;
  for (const size_t cut : cuts) {
    parser.Feed(std::string_view(stream).substr(from, cut - from));
    from = cut;
  }
  parser.Feed(std::string_view(stream).substr(from));
  return recorder.events;
}

struct FramingCase {
  const char* what;
  std::string stream;
  Events events;
};

TEST(EventStreamParser, FramesEventsAsTheStandardSays) {
  const FramingCase cases[] = {
      {"name and data", "event: put\ndata: {}\n\n", {{"put", "{}"}}},
      {"CRLF line ends", "event: put\r\ndata: a\r\n\r\n", {{"put", "a"}}},
      {"CR line ends", "event: put\rdata: a\r\r", {{"put", "a"}}},
      {"mixed line ends, data lines joined by LF", "data: a\r\ndata: b\rdata: c\n\n", {{"message", "a\nb\nc"}}},
      {"no space after the colon", "event:put\ndata:x\n\n", {{"put", "x"}}},
      {"only one space is dropped", "data:  x\n\n", {{"message", " x"}}},
      {"a data line without a colon is empty data", "data\n\n", {{"message", ""}}},
      {"two empty data lines", "data\ndata\n\n", {{"message", "\n"}}},
      {"comments anywhere", ": hello\nevent: put\n: mid\ndata: 1\n\n", {{"put", "1"}}},
      {"an event without data is none, and its name does not stay", "event: put\n\ndata: 2\n\n", {{"message", "2"}}},
      {"id, retry and unknown fields are ignored", "id: 7\nretry: 100\nfoo: bar\ndata: 3\n\n", {{"message", "3"}}},
      {"an event field without a colon clears the name", "event: put\nevent\ndata: 4\n\n", {{"message", "4"}}},
      {"the last name counts", "event: a\nevent: b\ndata: x\n\n", {{"b", "x"}}},
      {"a byte-order mark at the start is skipped", "\xEF\xBB\xBF" "data: 5\n\n", {{"message", "5"}}},
      {"a mark later is part of a field name", "data: 5\n\n\xEF\xBB\xBF" "data: 6\n\n", {{"message", "5"}}},
      {"half a mark is part of the first field name", "\xEF\xBB" "data: 9\n\n", {}},
      {"an event not ended by an empty line is not an event", "data: 7\n\ndata: 8\n", {{"message", "7"}}},
      {"colons in the value stay", "data: {\"path\":\"/\"}\n\n", {{"message", "{\"path\":\"/\"}"}}},
      {"blank lines between events", "\n\n\ndata: a\n\n\n\ndata: b\n\n", {{"message", "a"}, {"message", "b"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.stream), c.events) << c.what;
}

TEST(EventStreamParser, AnyCutOfTheBytesGivesTheSameEvents) {
  // CR, LF and CRLF ends, comments, a mark at the start, multi-line data and long values: a cut
  // between the CR and LF of one line end, or inside the mark, must not make a second line.
  const std::string stream =
      "\xEF\xBB\xBF: comment\r\nevent: put\r\ndata: {\"path\":\"/\",\r\ndata: \"data\":{\"17\":{\"name\":\"x\"}}}\r\n\r\n"
      "event:keep-alive\rdata:null\r\revent: patch\ndata:  spaced\ndata\n\nid: 3\nretry: 5\nevent: cancel\n"
      "data: null\n\n" + std::string(300, 'z') + "\n\ndata: " + std::string(500, 'q') + "\n\n";
  const Events whole = Parse(stream);
  ASSERT_EQ(whole.size(), 5u);
  EXPECT_EQ(whole[0], (std::pair<std::string, std::string>{"put", "{\"path\":\"/\",\n\"data\":{\"17\":{\"name\":\"x\"}}}"}));
  EXPECT_EQ(whole[2], (std::pair<std::string, std::string>{"patch", " spaced\n"}));
  EXPECT_EQ(whole[4].second, std::string(500, 'q'));

  for (size_t i = 0; i <= stream.size(); ++i) ASSERT_EQ(Parse(stream, {i}), whole) << "cut at " << i;
  std::vector<size_t> everyByte;
  for (size_t i = 1; i < stream.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(Parse(stream, everyByte), whole) << "one byte at a time";
  // Two cuts, over the first part of the stream where the line ends crowd.
  for (size_t i = 0; i <= 140; ++i)
    for (size_t j = i; j <= 140; ++j) ASSERT_EQ(Parse(stream, {i, j}), whole) << "cuts at " << i << " and " << j;
}

TEST(EventStreamParser, BoundsLinesAndEvents) {
  const EventStreamParser::Limits limits{.maxLineBytes = 16, .maxEventBytes = 64};
  struct Case {
    const char* what;
    std::string stream;
    size_t events;  // dispatched before the parser stopped
    bool stopped;
  };
  const Case cases[] = {
      {"a long data line within the event's bound", "data: " + std::string(60, 'a') + "\n\n", 1, false},
      {"data of exactly the bound", "data: " + std::string(64, 'a') + "\n\n", 1, false},
      {"data one byte over", "data: " + std::string(65, 'a') + "\n\n", 0, true},
      {"the line feed between data lines counts", "data: " + std::string(32, 'a') + "\ndata: " + std::string(32, 'a') + "\n\n",
       0, true},
      {"a field line of exactly the bound", "data: x\n\nevent: 123456789\ndata: y\n\n", 2, false},
      {"a field line one byte over", "data: x\n\nevent: 1234567890\ndata: y\n\n", 1, true},
      {"a long comment", "data: x\n\n:" + std::string(16, 'c') + "\n", 1, true},
      {"a long line without a colon", "data: x\n\n" + std::string(17, 'n'), 1, true},
      {"many short events add up to nothing", [] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += "data: " + std::string(60, 'a') + "\n\n";
         return s;
       }(), 100, false},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    EventStreamParser parser(recorder, limits);
    const bool fine = parser.Feed(c.stream);
    EXPECT_EQ(recorder.events.size(), c.events) << c.what;
    EXPECT_EQ(!fine, c.stopped) << c.what;
    EXPECT_EQ(parser.Error().empty(), !c.stopped) << c.what;
    if (c.stopped) {
      EXPECT_FALSE(parser.Feed("data: more\n\n")) << c.what << ": nothing is read after a stop";
    }
  }
}

TEST(EventStreamParser, AHandlerCanStopTheStream) {
  Recorder recorder;
  recorder.stopAfter = 1;
  EventStreamParser parser(recorder, {});
  EXPECT_FALSE(parser.Feed("data: 1\n\ndata: 2\n\n"));
  EXPECT_TRUE(parser.Stopped());
  EXPECT_TRUE(parser.Error().empty());
  EXPECT_EQ(recorder.events, (Events{{"message", "1"}}));
}

}  // namespace
}  // namespace engine::net
