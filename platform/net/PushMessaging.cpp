#include "platform/net/PushMessaging.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <random>
#include <utility>

#include "platform/core/Log.h"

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

void RandomBytes(unsigned char* bytes, size_t count) {
  size_t filled = 0;
  while (filled < count) {
    const ssize_t n = getrandom(bytes + filled, count - filled, 0);
    if (n > 0) {
      filled += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled == count) return;
  // Kernels without getrandom still have the device.
  std::random_device device("/dev/urandom");
  for (; filled < count; ++filled) bytes[filled] = static_cast<unsigned char>(device());
}

std::string MakeToken() {
  static constexpr char kHex[] = "0123456789abcdef";
  unsigned char bytes[16];
  RandomBytes(bytes, sizeof bytes);
  std::string token;
  for (const unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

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
