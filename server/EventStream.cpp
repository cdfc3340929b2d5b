#include "server/EventStream.h"

#include <algorithm>
#include <cstring>

namespace dbserver {
namespace {

// The hosted protocol ends a stream it will serve no more with a cancel event whose data says why.
std::shared_ptr<const std::string> CancelEvent(size_t limit) {
  return std::make_shared<const std::string>("event: cancel\ndata: \"the listener fell more than " +
                                             std::to_string(limit) + " bytes behind; listen again\"\n\n");
}

}  // namespace

std::function<void()> EventStream::TakeWakeLocked() {
  if (!sleeping) return {};
  sleeping = false;
  return wake;
}

void EventStream::PushFirst(std::unique_ptr<ReplyBody> body) {
  std::function<void()> toWake;
  {
    std::lock_guard lock(mutex);
    if (closed || dropped || ready) return;
    first = std::move(body);
    ready = true;
    toWake = TakeWakeLocked();
  }
  if (toWake) toWake();
}

EventStream::Pushed EventStream::Push(std::shared_ptr<const std::string> text, std::string place, bool put) {
  std::function<void()> toWake;
  Pushed pushed = Pushed::Queued;
  {
    std::lock_guard lock(mutex);
    if (closed || dropped) return Pushed::Closed;
    // A put replaces the whole place: its earlier event, unless already begun, says nothing more.
    if (const auto waiting = waitingAt.find(place); put && waiting != waitingAt.end()) {
      if (waiting->second != queue.begin() || offset == 0) {
        behind -= waiting->second->text->size();
        queue.erase(waiting->second);
        waitingAt.erase(waiting);
      }
    }
    if (behind + text->size() > limit) {
      // What the reader is in the middle of is finished, so that the cancel reads as an event.
      while (queue.size() > (offset > 0 ? 1u : 0u)) {
        behind -= queue.back().text->size();
        queue.pop_back();
      }
      waitingAt.clear();
      queue.push_back({CancelEvent(limit), {}});
      behind += queue.back().text->size();
      dropped = true;
      pushed = Pushed::Dropped;
    } else {
      behind += text->size();
      queue.push_back({std::move(text), place});
      if (!place.empty()) waitingAt[std::move(place)] = std::prev(queue.end());
    }
    if (!ready) return pushed;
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

void EventStream::PopFrontLocked() {
  const Chunk& chunk = queue.front();
  behind -= chunk.text->size();
  if (const auto it = waitingAt.find(chunk.place); it != waitingAt.end() && it->second == queue.begin())
    waitingAt.erase(it);
  queue.pop_front();
  offset = 0;
}

ssize_t EventStream::Read(char* out, size_t max, const std::function<void()>& sleep) {
  std::lock_guard lock(mutex);
  size_t copied = 0;
  if (first) {
    copied = first->Read(out, max);
    if (copied == max) return static_cast<ssize_t>(copied);
    first.reset();
  }
  if (!ready || (queue.empty() && copied == 0)) {
    if (dropped) return kDropped;
    if (closed) return kEnded;
    if (sleep) {
      sleep();
      sleeping = true;
    }
    return 0;
  }
  while (copied < max && !queue.empty()) {
    const Chunk& chunk = queue.front();
    const size_t n = std::min(max - copied, chunk.text->size() - offset);
    std::memcpy(out + copied, chunk.text->data() + offset, n);
    copied += n;
    offset += n;
    if (offset == chunk.text->size()) PopFrontLocked();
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
