#pragma once
// Push messaging in place of a phone platform's service: a registration token made for this
// device once per run, and messages handed in by the database stream or by a test. Handlers
// run on the game thread.
#include <functional>
#include <string>

#include "platform/services/MainThreadQueue.h"

namespace engine::net {

struct PushMessage {
  std::string from;  // the sender's identifier
  std::string data;
};

class PushMessaging {
 public:
  static void SetTokenReceived(std::function<void(const std::string& token)> handler);
  static void SetMessageReceived(std::function<void(const PushMessage& message)> handler);
  // Makes this run's token and delivers it to the token handler through `gameThread`.
  static void Register(MainThreadQueue& gameThread);
  // A message for this device, from any thread.
  static void Deliver(PushMessage message);
  // Drops the handlers and the queue (the scene that set them is gone).
  static void Reset();
};

}  // namespace engine::net
