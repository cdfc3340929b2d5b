#pragma once
// Every open event stream by the place it listens to: each change becomes a put or patch event
// for the streams at or above the changed place (with the path relative to theirs) and a put of
// the new value for the streams below it whose value changed. A keep-alive event goes to every
// stream at each interval.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/EventStream.h"
#include "server/Value.h"

namespace dbserver {

// One write that changed a child of the root.
struct Change {
  Path path;  // where it was written
  bool patch = false;
  std::string data;                  // put: the new value there; patch: the members written, null for removed
  std::vector<std::string> members;  // patch: the names written
  std::shared_ptr<const std::string> before, after;  // the text of the whole child, null when absent
};

// "event: <name>\ndata: {"path":<path>,"data":<data>}\n\n"
std::string EventText(std::string_view name, std::string_view path, std::string_view data);

class Listeners {
 public:
  explicit Listeners(std::chrono::milliseconds keepAliveInterval);
  ~Listeners();
  Listeners(const Listeners&) = delete;
  Listeners& operator=(const Listeners&) = delete;

  // After CloseAll a stream added is closed at once.
  void Add(const Path& path, std::shared_ptr<EventStream> stream);
  void Remove(const Path& path, const EventStream* stream);
  // Called with the changes in the order they were made.
  void Publish(const Change& change);
  void CloseAll();
  size_t Count() const;

 private:
  void KeepAliveLoop(std::chrono::milliseconds interval);

  mutable std::mutex mutex;
  std::map<Path, std::vector<std::shared_ptr<EventStream>>> byPath;
  bool closed = false;
  std::condition_variable stopWaiting;
  bool stopping = false;
  std::thread keepAlive;
};

}  // namespace dbserver
