// What a stream that has not read yet is sent of a run of writes: a later put may take the place
// of one waiting at its place, never so that the reader's copy ends wrong.
#include <gtest/gtest.h>

#include "server/Listeners.h"

namespace dbserver {
namespace {

struct Put {
  Path path;
  std::string data;
};

std::string Events(const std::vector<Put>& puts) {
  Listeners listeners(std::chrono::hours(1));
  auto stream = std::make_shared<EventStream>(1 << 20);
  listeners.Add({}, stream);
  for (const Put& put : puts) {
    Change change;
    change.path = put.path;
    change.data = put.data;
    listeners.Publish(change);
  }
  stream->PushFirst(TextBody(std::make_shared<const std::string>("")));
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = stream->Read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  listeners.CloseAll();
  return out;
}

std::string Put(const char* path, const char* data) { return EventText("put", path, data); }

TEST(ServerListeners, AWaitingPutIsReplacedOnlyWhereTheReaderEndsTheSame) {
  const struct {
    const char* what;
    std::vector<struct Put> puts;
    std::string heard;
  } cases[] = {
      {"a later value replaces the waiting one",
       {{{"1", "a"}, "1"}, {{"1", "a"}, "2"}},
       Put("/1/a", "2")},
      {"a removal keeps the put that made an object of a leaf above it",
       {{{"1", "a", "b"}, "\"x\""}, {{"1", "a", "b", "c"}, "5"}, {{"1", "a", "b", "c"}, "null"}},
       Put("/1/a/b", "\"x\"") + Put("/1/a/b/c", "5") + Put("/1/a/b/c", "null")},
  };
  for (const auto& c : cases) EXPECT_EQ(Events(c.puts), c.heard) << c.what;
}

}  // namespace
}  // namespace dbserver
