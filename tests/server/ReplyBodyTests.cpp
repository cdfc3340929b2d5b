// Bodies written in pieces: whatever the size of the pieces asked for, the text is the value's.
#include <gtest/gtest.h>

#include "server/ReplyBody.h"

namespace dbserver {
namespace {

std::string ReadInSteps(ReplyBody& body, size_t step) {
  std::string out;
  std::vector<char> buffer(step);
  for (size_t n; (n = body.Read(buffer.data(), step)) > 0;) out.append(buffer.data(), n);
  return out;
}

ChildTexts Children(std::initializer_list<std::pair<const char*, const char*>> children) {
  ChildTexts out;
  for (const auto& [key, text] : children) out.emplace_back(key, std::make_shared<const std::string>(text));
  return out;
}

TEST(ServerReplyBody, TheRootReadsAsAnArrayWhileMostIndexesArePresentAndAsAnObjectOtherwise) {
  const struct {
    ChildTexts children;
    std::string text;
  } cases[] = {
      {{}, "null"},
      {Children({{"0", "{\"a\":1}"}}), "[{\"a\":1}]"},
      {Children({{"1", "1"}, {"2", "2"}}), "[null,1,2]"},
      {Children({{"0", "0"}, {"2", "2"}, {"3", "3"}}), "[0,null,2,3]"},
      {Children({{"1", "1"}, {"5", "5"}}), "{\"1\":1,\"5\":5}"},
      {Children({{"17", "{\"name\":\"Ann\"}"}}), "{\"17\":{\"name\":\"Ann\"}}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    for (const size_t step : {1, 2, 3, 7, 64}) {
      const auto body = RootBody(c.children);
      EXPECT_EQ(body->Size(), c.text.size());
      EXPECT_EQ(ReadInSteps(*body, step), c.text) << "step " << step;
      char byte;
      EXPECT_EQ(body->Read(&byte, 1), 0u) << "nothing after the end";
    }
  }
}

TEST(ServerReplyBody, AFramedBodyPutsItsHeadAndTailAroundTheValueAndSharesTheStoredText) {
  const auto text = std::make_shared<const std::string>("{\"v\":1}");
  const auto body = FramedBody("<", TextBody(text), ">");
  EXPECT_EQ(text.use_count(), 2) << "held, not copied";
  EXPECT_EQ(body->Size(), 9u);
  EXPECT_EQ(ReadInSteps(*body, 2), "<{\"v\":1}>");
  EXPECT_EQ(FramedBody("a", RootBody({}), "b")->Text(), "anullb");
}

}  // namespace
}  // namespace dbserver
