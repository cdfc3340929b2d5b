#include "platform/net/PushMessaging.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/core/Log.h"
#include "platform/net/RandomHex.h"

namespace engine::net {
namespace {

struct Shared {
  std::mutex mutex;
  std::function<void(const std::string&)> onToken;
  std::function<void(const PushMessage&)> onMessage;
  MainThreadQueue* queue = nullptr;
  // Reset makes the jobs already posted stale.
  uint64_t generation = 0;
};

Shared& State() {
  // Never destroyed: another thread may still deliver while the program exits.
  static Shared* shared = new Shared;
  return *shared;
}

std::string MakeToken() { return RandomHex(16); }

const std::string& Token() {
  static const std::string token = MakeToken();
  return token;
}

}  // namespace

void PushMessaging::SetTokenReceived(std::function<void(const std::string& token)> handler) {
  std::lock_guard lock(State().mutex);
  State().onToken = std::move(handler);
}

void PushMessaging::SetMessageReceived(std::function<void(const PushMessage& message)> handler) {
  std::lock_guard lock(State().mutex);
  State().onMessage = std::move(handler);
}

void PushMessaging::Register(MainThreadQueue& gameThread) {
  const std::string& token = Token();
  Shared& state = State();
  std::lock_guard lock(state.mutex);
  state.queue = &gameThread;
  gameThread.Post([generation = state.generation, token] {
    std::function<void(const std::string&)> handler;
    {
      std::lock_guard lock(State().mutex);
      if (generation != State().generation) return;
      handler = State().onToken;
    }
    if (handler) handler(token);
  });
}

void PushMessaging::Deliver(PushMessage message) {
  Shared& state = State();
  // Posting under the lock: Reset cannot drop the queue in between.
  std::lock_guard lock(state.mutex);
  if (!state.queue) {
    Log::Info("A push message came before anything registered for it; it is dropped");
    return;
  }
  state.queue->Post([generation = state.generation, message = std::move(message)] {
    std::function<void(const PushMessage&)> handler;
    {
      std::lock_guard lock(State().mutex);
      if (generation != State().generation) return;
      handler = State().onMessage;
    }
    if (handler) handler(message);
  });
}

void PushMessaging::Reset() {
  Shared& state = State();
  std::lock_guard lock(state.mutex);
  state.onToken = {};
  state.onMessage = {};
  state.queue = nullptr;
  ++state.generation;
}

}  // namespace engine::net
