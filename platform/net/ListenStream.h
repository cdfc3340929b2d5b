#pragma once
// One listener's stream on a thread of its own: opens GET <place>.json as an event stream,
// follows redirects, feeds the mirror and hands on each value; opens the stream again after a
// growing pause when it drops or is refused.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/net/Curl.h"
#include "platform/net/ListenMirror.h"
#include "platform/net/RealtimeDatabase.h"
#include "platform/net/StreamReader.h"

namespace engine::net {

class ListenStream {
 public:
  // `deliver` runs on the stream's thread.
  using Deliver = std::function<void(ValueEvent)>;
  ListenStream(std::string url, RealtimeDatabase::Options options, Deliver deliver);
  // Returns promptly, even in the middle of a connection or a pause.
  ~ListenStream();
  ListenStream(const ListenStream&) = delete;
  ListenStream& operator=(const ListenStream&) = delete;

 private:
  struct Outcome {
    bool stopped = false;
    bool refused = false;  // the server said no, or sent what cannot be read
    bool received = false;
    std::string reason;
  };
  struct Transfer;

  void Run();
  Outcome Connect();
  bool OnEvent(StreamEvent&& event, Outcome& outcome);
  void Refuse(const std::string& why, Outcome& outcome);
  bool Pause(std::chrono::milliseconds length);
  static size_t OnBytes(char* data, size_t size, size_t count, void* transfer);
  size_t Take(Transfer& transfer, char* data, size_t bytes);

  const std::string url_;
  const std::string shown_;
  const RealtimeDatabase::Options options_;
  const Deliver deliver_;
  ListenMirror mirror_;

  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  Multi multi_;
  std::thread thread_;
};

}  // namespace engine::net
