// The queue between the writers and one stream's connection.
#include <gtest/gtest.h>

#include "server/EventStream.h"

namespace dbserver {
namespace {

std::shared_ptr<const std::string> Text(size_t size, char c = 'e') { return std::make_shared<const std::string>(size, c); }

std::unique_ptr<ReplyBody> Body(std::string text) { return TextBody(std::make_shared<const std::string>(std::move(text))); }

std::string ReadAll(EventStream& stream, size_t step = 7) {
  std::string out;
  char buffer[64];
  for (ssize_t n; (n = stream.Read(buffer, std::min(step, sizeof buffer))) > 0;) out.append(buffer, static_cast<size_t>(n));
  return out;
}

TEST(ServerEventStream, TheFirstEventIsReadFirstEvenWhenOthersCameBeforeIt) {
  EventStream stream(1000);
  EXPECT_EQ(stream.Push(std::make_shared<const std::string>("second")), EventStream::Pushed::Queued);
  char buffer[16];
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);  // nothing before the first
  stream.PushFirst(Body("first:"));
  EXPECT_EQ(ReadAll(stream), "first:second");
}

TEST(ServerEventStream, AReaderTooFarBehindFinishesItsEventHearsACancelAndTheStreamEnds) {
  EventStream stream(100);
  stream.PushFirst(Body(std::string(500, 'f')));  // the whole value may be large
  EXPECT_EQ(stream.Push(Text(60, 'a')), EventStream::Pushed::Queued);
  EXPECT_EQ(stream.Push(Text(40, 'b')), EventStream::Pushed::Queued);
  EXPECT_EQ(stream.Behind(), 100u);
  char buffer[530];
  ASSERT_EQ(stream.Read(buffer, sizeof buffer), 530);  // the first and half of the next
  EXPECT_EQ(stream.Behind(), 100u);  // a chunk counts until it is all read
  EXPECT_EQ(stream.Push(Text(1)), EventStream::Pushed::Dropped);
  EXPECT_TRUE(stream.Dropped());
  // The rest of the event begun, none after it, then the cancel.
  EXPECT_EQ(ReadAll(stream), std::string(30, 'a') +
                                 "event: cancel\ndata: \"the listener fell more than 100 bytes behind; listen again\"\n\n");
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), EventStream::kDropped);
  EXPECT_EQ(stream.Push(Text(1)), EventStream::Pushed::Closed);
}

TEST(ServerEventStream, APutTakesThePlaceOfTheWaitingEventsOfItsPlaceOnly) {
  EventStream stream(100);
  stream.PushFirst(Body("F"));
  const auto event = [](const char* text) { return std::make_shared<const std::string>(text); };
  char buffer[2];
  ASSERT_EQ(stream.Read(buffer, 2), 1);
  stream.Push(event("put/1a "), "/1", true);
  ASSERT_EQ(stream.Read(buffer, 2), 2);  // begun: it stays whole
  stream.Push(event("put/1b "), "/1", true);
  stream.Push(event("patch/2 "), "/2", false);
  stream.Push(event("put/2/x "), "/2/x", true);
  stream.Push(event("keep "));
  stream.Push(event("put/1c "), "/1", true);   // replaces put/1b
  stream.Push(event("patch/1 "), "/1", false);  // a patch replaces nothing...
  stream.Push(event("put/1d "), "/1", true);   // ...and a put replaces it
  stream.Push(event("put/2 "), "/2", true);    // replaces the patch of /2, not what is below /2
  EXPECT_EQ(ReadAll(stream), "t/1a put/2/x keep put/1c put/1d put/2 ");
  EXPECT_EQ(stream.Behind(), 0u);
  // Forty writes of a large value to one place keep one of them waiting, never too far behind.
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(stream.Push(std::make_shared<const std::string>(90, 'a' + i % 26), "/7", true), EventStream::Pushed::Queued);
  EXPECT_EQ(stream.Behind(), 90u);
  EXPECT_EQ(ReadAll(stream), std::string(90, 'a' + 39 % 26));
}

TEST(ServerEventStream, ASleepingReaderIsWokenOnceByTheNextEventAndByClose) {
  EventStream stream(1000);
  int sleeps = 0, wakes = 0;
  stream.SetWake([&] { ++wakes; });
  stream.PushFirst(Body("a"));
  char buffer[16];
  const auto sleep = [&] { ++sleeps; };
  EXPECT_EQ(stream.Read(buffer, sizeof buffer, sleep), 1);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer, sleep), 0);
  EXPECT_EQ(sleeps, 1);
  EXPECT_EQ(wakes, 0);
  stream.Push(Text(3));
  stream.Push(Text(3));
  EXPECT_EQ(wakes, 1);  // the second found it awake
  EXPECT_EQ(stream.Read(buffer, sizeof buffer, sleep), 6);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer, sleep), 0);
  stream.Close();
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(stream.Read(buffer, sizeof buffer, sleep), EventStream::kEnded);
  EXPECT_EQ(sleeps, 2);
}

}  // namespace
}  // namespace dbserver
