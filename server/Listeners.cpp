#include "server/Listeners.h"

#include <algorithm>
#include <optional>

#include "server/ServerLog.h"

namespace dbserver {
namespace {

// "/a/b" for the keys of `path` after the first `from`; "/" for none.
std::string RelativePath(const Path& path, size_t from) {
  if (from >= path.size()) return "/";
  std::string out;
  for (size_t i = from; i < path.size(); ++i) out += "/" + path[i];
  return out;
}

bool StartsWith(const Path& path, const Path& prefix) {
  return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The child's tree before and after a change, parsed only when a listener below the change
// needs it, and once.
class Trees {
 public:
  explicit Trees(const Change& change) : change(change) {}
  const Value& Before() { return Get(before, change.before); }
  const Value& After() { return Get(after, change.after); }

 private:
  static const Value& Get(std::optional<Value>& tree, const std::shared_ptr<const std::string>& text) {
    if (!tree) tree = text ? Normalize(Value::parse(*text), 1) : Value();
    return *tree;
  }
  const Change& change;
  std::optional<Value> before, after;
};

std::string TextAt(const Value& child, const Path& listened) {
  const Value* at = Find(child, std::span<const std::string>(listened).subspan(1));
  return at ? Render(*at) : "null";
}

// What a listener at `listened` hears of a change: nothing, or an event and the place it is at.
struct Event {
  std::shared_ptr<const std::string> text;
  std::string place;
  bool supersedes = false;  // a put that takes the place of the event waiting at its place
};

Event EventFor(const Path& listened, const Change& change, Trees& trees) {
  if (StartsWith(change.path, listened)) {
    std::string place = RelativePath(change.path, listened.size());
    auto text = std::make_shared<const std::string>(EventText(change.patch ? "patch" : "put", place, change.data));
    // A removal below the listened place does not take the place of the put waiting there: that
    // put may have made an object of what the reader holds as a leaf above it, which the removal
    // alone would not undo.
    const bool supersedes = !change.patch && (change.data != "null" || place == "/");
    return {std::move(text), std::move(place), supersedes};
  }
  if (!StartsWith(listened, change.path)) return {};
  // The change is above the listened place: it hears the new value of its own place, if that moved.
  if (change.patch && std::find(change.members.begin(), change.members.end(), listened[change.path.size()]) ==
                          change.members.end())
    return {};
  std::string now = TextAt(trees.After(), listened);
  if (now == TextAt(trees.Before(), listened)) return {};
  return {std::make_shared<const std::string>(EventText("put", "/", now)), "/", true};
}

void Told(EventStream::Pushed pushed, const EventStream& stream) {
  if (pushed == EventStream::Pushed::Dropped)
    LogInfo("a listener fell more than " + std::to_string(stream.Limit()) + " bytes behind and was told to listen again");
}

}  // namespace

std::string EventText(std::string_view name, std::string_view path, std::string_view data) {
  std::string text;
  text.reserve(data.size() + path.size() + 48);
  text.append("event: ").append(name).append("\ndata: {\"path\":").append(Quote(path));
  text.append(",\"data\":").append(data).append("}\n\n");
  return text;
}

Listeners::Listeners(std::chrono::milliseconds interval)
    : keepAlive([this, interval] { KeepAliveLoop(interval); }) {}

Listeners::~Listeners() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  stopWaiting.notify_all();
  keepAlive.join();
  CloseAll();
}

void Listeners::Add(const Path& path, std::shared_ptr<EventStream> stream) {
  {
    std::lock_guard lock(mutex);
    if (!closed) {
      byPath[path].push_back(std::move(stream));
      return;
    }
  }
  stream->Close();
}

void Listeners::Remove(const Path& path, const EventStream* stream) {
  std::lock_guard lock(mutex);
  const auto group = byPath.find(path);
  if (group == byPath.end()) return;
  auto& streams = group->second;
  streams.erase(std::remove_if(streams.begin(), streams.end(), [&](const auto& s) { return s.get() == stream; }),
                streams.end());
  if (streams.empty()) byPath.erase(group);
}

void Listeners::Publish(const Change& change) {
  // Pushing may wake a connection, which takes the HTTP library's locks: never under ours.
  std::vector<Event> events;
  std::vector<std::pair<std::shared_ptr<EventStream>, size_t>> sends;
  {
    std::lock_guard lock(mutex);
    Trees trees(change);
    for (const auto& [path, streams] : byPath) {
      Event event;
      try {
        event = EventFor(path, change, trees);
      } catch (const std::exception& e) {
        LogError("cannot make the event of a change for a listener: " + std::string(e.what()));
      }
      if (!event.text) continue;
      events.push_back(std::move(event));
      for (const auto& stream : streams) sends.emplace_back(stream, events.size() - 1);
    }
  }
  for (auto& [stream, index] : sends) {
    const Event& event = events[index];
    Told(stream->Push(event.text, event.place, event.supersedes), *stream);
  }
}

void Listeners::CloseAll() {
  std::vector<std::shared_ptr<EventStream>> all;
  {
    std::lock_guard lock(mutex);
    closed = true;
    for (auto& [path, streams] : byPath) all.insert(all.end(), streams.begin(), streams.end());
  }
  for (const auto& stream : all) stream->Close();
}

size_t Listeners::Count() const {
  std::lock_guard lock(mutex);
  size_t count = 0;
  for (const auto& [path, streams] : byPath) count += streams.size();
  return count;
}

void Listeners::KeepAliveLoop(std::chrono::milliseconds interval) {
  const auto text = std::make_shared<const std::string>("event: keep-alive\ndata: null\n\n");
  std::unique_lock lock(mutex);
  while (!stopping) {
    if (stopWaiting.wait_for(lock, interval, [this] { return stopping; })) break;
    std::vector<std::shared_ptr<EventStream>> all;
    for (auto& [path, streams] : byPath) all.insert(all.end(), streams.begin(), streams.end());
    lock.unlock();
    for (const auto& stream : all) Told(stream->Push(text), *stream);
    lock.lock();
  }
}

}  // namespace dbserver

