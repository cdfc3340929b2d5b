#pragma once
// What one listener has yet to be sent: event texts queued by the writers, taken by the
// connection as its socket drains. Writers never wait for a reader. A put that replaces a place
// whose earlier event is still waiting takes that event's turn's place: a burst of writes to one
// child costs a slow reader one event, not all of them. A reader that falls more than `limit`
// bytes behind all the same is told so with a cancel event, after the event it is in the middle
// of, and the stream ends.
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

#include "server/ReplyBody.h"

namespace dbserver {

class EventStream {
 public:
  explicit EventStream(size_t limit) : limit(limit) {}
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // The first event, the whole value, read from the stored texts as the socket drains: it may be
  // larger than the limit. Nothing is read before it, even events queued earlier.
  void PushFirst(std::unique_ptr<ReplyBody> first);
  enum class Pushed { Queued, Dropped, Closed };
  // `place`: the event's path, for a put that supersedes the waiting events of the same place;
  // empty for events that supersede nothing (keep-alives). Dropped: this event put the reader too
  // far behind and the stream ends here. Closed: the stream had already ended (closed or dropped
  // before); nothing is queued.
  Pushed Push(std::shared_ptr<const std::string> text, std::string place = {}, bool put = false);
  void Close();

  static constexpr ssize_t kEnded = -1;    // closed and everything sent
  static constexpr ssize_t kDropped = -2;  // cancelled and the cancel sent: the connection ends
  // Copies up to `max` bytes. With nothing to send it calls `sleep` (under the stream's lock, so
  // that no wake-up is lost between the two) and returns 0; the next event then calls `wake`
  // once, outside the lock.
  ssize_t Read(char* out, size_t max, const std::function<void()>& sleep = {});
  void SetWake(std::function<void()> wake);

  bool Dropped() const;
  size_t Limit() const { return limit; }
  // Bytes queued and not yet read, the first event aside.
  size_t Behind() const;

 private:
  struct Chunk {
    std::shared_ptr<const std::string> text;
    std::string place;
  };
  std::function<void()> TakeWakeLocked();
  void PopFrontLocked();

  const size_t limit;
  mutable std::mutex mutex;
  std::unique_ptr<ReplyBody> first;  // until it is all read
  std::list<Chunk> queue;
  std::map<std::string, std::list<Chunk>::iterator> waitingAt;  // the last queued event of each place
  size_t offset = 0;  // into queue.front()
  size_t behind = 0;
  bool ready = false, closed = false, dropped = false, sleeping = false;
  std::function<void()> wake;
};

}  // namespace dbserver
