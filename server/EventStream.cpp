#include "server/EventStream.h"

#include <algorithm>
#include <cstring>

namespace dbserver {

std::function<void()> EventStream::TakeWakeLocked() {
  if (!sleeping) return {};
  sleeping = false;
  return wake;
}

void EventStream::PushFirst(std::string text) {
  std::function<void()> toWake;
  {
    std::lock_guard lock(mutex);
    if (closed || dropped || ready) return;
    queue.push_front({std::make_shared<const std::string>(std::move(text)), false});
    ready = true;
    toWake = TakeWakeLocked();
  }
  if (toWake) toWake();
}

EventStream::Pushed EventStream::Push(std::shared_ptr<const std::string> text) {
  std::function<void()> toWake;
  Pushed pushed = Pushed::Queued;
  {
    std::lock_guard lock(mutex);
    if (closed || dropped) return Pushed::Closed;
    if (behind + text->size() > limit) {
      dropped = true;
      queue.clear();
      offset = 0;
      behind = 0;
      pushed = Pushed::Dropped;
    } else {
      behind += text->size();
      queue.push_back({std::move(text), true});
      if (!ready) return pushed;
    }
    toWake = TakeWakeLocked();
  }
  if (toWake) toWake();
  return pushed;
}

void EventStream::Close() {
  std::function<void()> toWake;
  {
    std::lock_guard lock(mutex);
    closed = true;
    toWake = TakeWakeLocked();
  }
  if (toWake) toWake();
}

ssize_t EventStream::Read(char* out, size_t max, const std::function<void()>& sleep) {
  std::lock_guard lock(mutex);
  if (dropped) return kDropped;
  if (!ready || queue.empty()) {
    if (closed) return kEnded;
    if (sleep) {
      sleep();
      sleeping = true;
    }
    return 0;
  }
  size_t copied = 0;
  while (copied < max && !queue.empty()) {
    const Chunk& chunk = queue.front();
    const size_t n = std::min(max - copied, chunk.text->size() - offset);
    std::memcpy(out + copied, chunk.text->data() + offset, n);
    copied += n;
    offset += n;
    if (offset == chunk.text->size()) {
      if (chunk.counted) behind -= chunk.text->size();
      queue.pop_front();
      offset = 0;
    }
  }
  return static_cast<ssize_t>(copied);
}

void EventStream::SetWake(std::function<void()> newWake) {
  std::lock_guard lock(mutex);
  wake = std::move(newWake);
}

bool EventStream::Dropped() const {
  std::lock_guard lock(mutex);
  return dropped;
}

size_t EventStream::Behind() const {
  std::lock_guard lock(mutex);
  return behind;
}

}  // namespace dbserver
