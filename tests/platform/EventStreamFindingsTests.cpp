// Streams that the event-stream fuzz target found the client reading wrongly, kept as cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/ListenMirror.h"
#include "platform/net/StreamReader.h"

namespace engine::net {
namespace {

using Children = std::vector<DataSnapshot::Child>;

struct Finding {
  const char* what;
  std::string stream;
  Children after;  // the place after the last write
};

TEST(EventStreamFindings, ReadAsTheyShouldBe) {
  const Finding findings[] = {
      {"a later null for a repeated name removes the earlier value",
       "event: put\ndata: {\"path\":\"/\",\"data\":{\"0\":{\"name\":\"a\"},\"1\":{\"name\":\"c\"},\"0\":null}}\n\n",
       {{"1", R"({"name":"c"})"}}},
  };
  for (const auto& f : findings) {
    ListenMirror mirror;
    StreamReader reader(
        [&](StreamEvent&& e) {
          EXPECT_EQ(e.type, StreamEvent::Type::Write) << f.what << ": " << e.error;
          std::string error;
          EXPECT_TRUE(e.type != StreamEvent::Type::Write || mirror.Apply(std::move(e.write), &error)) << f.what << error;
          return true;
        },
        {});
    reader.Feed(f.stream);
    EXPECT_EQ(mirror.Value()->Children(), f.after) << f.what;
  }
}

}  // namespace
}  // namespace engine::net
