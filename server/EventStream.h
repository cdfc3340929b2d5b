#pragma once
// What one listener has yet to be sent: event texts queued by the writers, taken by the
// connection as its socket drains. Writers never wait for a reader: a reader that falls more
// than `limit` bytes behind is dropped.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace dbserver {

class EventStream {
 public:
  explicit EventStream(size_t limit) : limit(limit) {}
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // The first event, the whole value: it may be larger than the limit. Nothing is read before it,
  // even events queued earlier.
  void PushFirst(std::string text);
  enum class Pushed { Queued, Dropped, Closed };
  // Dropped: this event put the reader too far behind and the stream ends here. Closed: the
  // stream had already ended (closed or dropped before); nothing is queued.
  Pushed Push(std::shared_ptr<const std::string> text);
  void Close();

  static constexpr ssize_t kEnded = -1;    // closed and everything sent
  static constexpr ssize_t kDropped = -2;  // the reader fell too far behind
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
    bool counted;
  };
  std::function<void()> TakeWakeLocked();

  const size_t limit;
  mutable std::mutex mutex;
  std::deque<Chunk> queue;
  size_t offset = 0;  // into queue.front()
  size_t behind = 0;
  bool ready = false, closed = false, dropped = false, sleeping = false;
  std::function<void()> wake;
};

}  // namespace dbserver
