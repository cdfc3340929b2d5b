// Push messaging in place of a phone platform's: a token made once per run, and messages from
// any thread, heard only on the game thread and only while the handlers are set.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/net/PushMessaging.h"

namespace engine::net {
namespace {

class PushMessagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PushMessaging::Reset();
    PushMessaging::SetTokenReceived([this](const std::string& token) {
      offThread = offThread || std::this_thread::get_id() != game;
      tokens.push_back(token);
    });
    PushMessaging::SetMessageReceived([this](const PushMessage& message) {
      offThread = offThread || std::this_thread::get_id() != game;
      messages.push_back(message);
    });
  }
  void TearDown() override { PushMessaging::Reset(); }

  MainThreadQueue queue;
  const std::thread::id game = std::this_thread::get_id();
  std::vector<std::string> tokens;
  std::vector<PushMessage> messages;
  bool offThread = false;
};

TEST_F(PushMessagingTest, ATokenOfThirtyTwoHexDigitsOncePerRun) {
  PushMessaging::Register(queue);
  EXPECT_TRUE(tokens.empty()) << "heard through the queue, not inside Register";
  queue.Drain();
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].size(), 32u);
  EXPECT_EQ(tokens[0].find_first_not_of("0123456789abcdef"), std::string::npos) << tokens[0];
  EXPECT_NE(tokens[0], std::string(32, '0'));
  PushMessaging::Register(queue);
  queue.Drain();
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[1], tokens[0]) << "the same token for the whole run";
}

TEST_F(PushMessagingTest, MessagesFromAnyThreadAreHeardOnTheGameThreadInOrder) {
  PushMessaging::Register(queue);
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t)
    senders.emplace_back([t] {
      for (int i = 0; i < 50; ++i) PushMessaging::Deliver({"sender" + std::to_string(t), std::to_string(i)});
    });
  for (auto& s : senders) s.join();
  EXPECT_TRUE(messages.empty());
  queue.Drain();
  ASSERT_EQ(messages.size(), 200u);
  std::vector<int> next(4, 0);
  for (const auto& m : messages) {
    const int t = m.from.back() - '0';
    EXPECT_EQ(m.data, std::to_string(next[t]++)) << "one sender's messages keep their order";
  }
  EXPECT_FALSE(offThread);
}

TEST_F(PushMessagingTest, NothingIsHeardAfterAReset) {
  PushMessaging::Register(queue);
  PushMessaging::Deliver({"server", "before"});
  PushMessaging::Reset();
  PushMessaging::Deliver({"server", "after"});
  queue.Drain();
  EXPECT_TRUE(tokens.empty()) << "what was posted before the reset is dropped";
  EXPECT_TRUE(messages.empty());
}

TEST_F(PushMessagingTest, AMessageBeforeAnyRegistrationIsDropped) {
  PushMessaging::Deliver({"server", "early"});
  PushMessaging::Register(queue);
  queue.Drain();
  EXPECT_EQ(tokens.size(), 1u);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace engine::net
