#include "platform/net/RealtimeDatabase.h"

#include <atomic>
#include <map>
#include <utility>

#include "platform/net/ListenStream.h"
#include "platform/net/WriteQueue.h"

namespace engine::net {
namespace {

// A listened place as part of an address: each name escaped, the slashes between kept.
std::string PlaceInUrl(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string escaped;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == '/') {
      escaped += c;
    } else {
      escaped += '%';
      escaped += kHex[u >> 4];
      escaped += kHex[u & 15];
    }
  }
  return escaped;
}

}  // namespace

struct RealtimeDatabase::Impl {
  std::string baseUrl;
  MainThreadQueue& gameThread;
  Options options;
  // Jobs already posted to the game thread outlive this object; they look here first.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  struct Listener {
    std::unique_ptr<ListenStream> stream;
    std::shared_ptr<std::atomic<bool>> heard;  // false once it is stopped: its posted events are dropped
  };
  std::map<int, Listener> streams{};
  int nextListener = 1;
  std::unique_ptr<WriteQueue> writer{};
};

RealtimeDatabase::RealtimeDatabase(std::string baseUrl, MainThreadQueue& gameThread)
    : RealtimeDatabase(std::move(baseUrl), gameThread, Options{}) {}

RealtimeDatabase::RealtimeDatabase(std::string baseUrl, MainThreadQueue& gameThread, Options options)
    : impl_(new Impl{std::move(baseUrl), gameThread, options}) {
  MainThreadQueue* queue = &gameThread;
  std::shared_ptr<std::atomic<bool>> alive = impl_->alive;
  impl_->writer = std::make_unique<WriteQueue>(options, [queue, alive](WriteQueue::Done done, WriteResult result) {
    if (!done) return;
    queue->Post([alive, done = std::move(done), result = std::move(result)] {
      if (*alive) done(result);
    });
  });
}

RealtimeDatabase::~RealtimeDatabase() {
  *impl_->alive = false;
  impl_->streams.clear();
  impl_->writer.reset();
}

const std::string& RealtimeDatabase::BaseUrl() const { return impl_->baseUrl; }

int RealtimeDatabase::Listen(std::string path, std::function<void(const ValueEvent&)> onValue, std::string query) {
  auto handler = std::make_shared<const std::function<void(const ValueEvent&)>>(std::move(onValue));
  MainThreadQueue* queue = &impl_->gameThread;
  std::shared_ptr<std::atomic<bool>> alive = impl_->alive;
  auto heard = std::make_shared<std::atomic<bool>>(true);
  std::string url = impl_->baseUrl + PlaceInUrl(path) + ".json" + (query.empty() ? "" : "?" + query);
  const int id = impl_->nextListener++;
  impl_->streams[id] = {std::make_unique<ListenStream>(std::move(url), impl_->options,
                                                       [queue, alive, heard, handler](ValueEvent event) {
                                                         queue->Post([alive, heard, handler, event = std::move(event)] {
                                                           if (*alive && *heard && *handler) (*handler)(event);
                                                         });
                                                       }),
                        heard};
  return id;
}

void RealtimeDatabase::StopListening(int listener) {
  const auto it = impl_->streams.find(listener);
  if (it == impl_->streams.end()) return;
  *it->second.heard = false;
  impl_->streams.erase(it);
}

void RealtimeDatabase::Put(std::string url, std::string body, std::vector<std::string> headers,
                           std::function<void(const WriteResult&)> done) {
  impl_->writer->Put(std::move(url), std::move(body), std::move(headers), std::move(done));
}

}  // namespace engine::net
