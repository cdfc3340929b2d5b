// The queue between the writers and one stream's connection.
#include <gtest/gtest.h>

#include "server/EventStream.h"

namespace dbserver {
namespace {

std::shared_ptr<const std::string> Text(size_t size, char c = 'e') { return std::make_shared<const std::string>(size, c); }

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
  stream.PushFirst("first:");
  EXPECT_EQ(ReadAll(stream), "first:second");
}

TEST(ServerEventStream, AReaderMoreThanTheLimitBehindIsDroppedAndTheFirstEventDoesNotCount) {
  EventStream stream(100);
  stream.PushFirst(std::string(500, 'f'));  // the whole value may be large
  EXPECT_EQ(stream.Push(Text(60)), EventStream::Pushed::Queued);
  EXPECT_EQ(stream.Push(Text(40)), EventStream::Pushed::Queued);
  EXPECT_EQ(stream.Behind(), 100u);
  char buffer[530];
  ASSERT_EQ(stream.Read(buffer, sizeof buffer), 530);  // the first and half of the next
  EXPECT_EQ(stream.Behind(), 100u);  // a chunk counts until it is all read
  EXPECT_EQ(stream.Push(Text(1)), EventStream::Pushed::Dropped);
  EXPECT_TRUE(stream.Dropped());
  EXPECT_EQ(stream.Read(buffer, sizeof buffer), EventStream::kDropped);
  EXPECT_EQ(stream.Push(Text(1)), EventStream::Pushed::Closed);
}

TEST(ServerEventStream, ASleepingReaderIsWokenOnceByTheNextEventAndByClose) {
  EventStream stream(1000);
  int sleeps = 0, wakes = 0;
  stream.SetWake([&] { ++wakes; });
  stream.PushFirst("a");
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
