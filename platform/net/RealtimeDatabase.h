#pragma once
// A client of a realtime JSON database spoken to over its REST protocol (libcurl): the
// configuration check, a live listener of a place as an HTTP event stream mirrored locally,
// and writes that never make the game wait. Everything the game hears comes on the game
// thread, through the MainThreadQueue it was given.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/services/DataSnapshot.h"
#include "platform/services/MainThreadQueue.h"

namespace engine::net {

// The outcome of the configuration check, named for logs.
enum class DependencyStatus { Available, UnavailableMissing, UnavailableInvalid };
const char* DependencyStatusName(DependencyStatus status);

// Checks the database's base address (present, http or https, ending in "/") off the calling
// thread; `done` runs on a worker thread, as the hosted service's bootstrap reports.
void CheckAndFixDependenciesAsync(std::string baseUrl, std::function<void(DependencyStatus)> done);

// One event of a listener: the whole value of the place after the change, or an error (the
// stream was cancelled, its rights revoked, the answer was not an event stream).
struct ValueEvent {
  std::shared_ptr<const DataSnapshot> snapshot;  // null with an error
  std::string error;
};

// What a write's answer said. `status` 0: no answer (no connection, timed out, superseded).
struct WriteResult {
  long status = 0;
  std::string body;
  std::string etag;         // "ETag" of the answer, if any
  std::string ownerSecret;  // "X-Owner-Secret" of the answer, if any
  std::string error;        // why there was no answer
};

class RealtimeDatabase {
 public:
  // How long the client waits and how much it takes; the defaults suit the hosted service.
  struct Options {
    // The pause before a dropped stream is opened again; it doubles after each failure up to
    // `longestRetry`, and starts over after a stream that lived `healthyAfter` with data.
    std::chrono::milliseconds firstRetry{500};
    std::chrono::milliseconds longestRetry{30000};
    std::chrono::milliseconds healthyAfter{10000};
    // The server sends keep-alives: a stream silent this long is gone.
    std::chrono::milliseconds silenceLimit{60000};
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds writeTimeout{30000};  // a write's whole exchange
    size_t maxEventBytes = size_t{256} << 20;       // one event of a stream
    size_t maxAnswerBytes = size_t{1} << 20;        // the body kept of a write's answer
  };

  // `baseUrl` ends in "/"; answers and events are posted to `gameThread`, which must outlive
  // this object. Made, used and destroyed on the game thread; no call waits for the network.
  RealtimeDatabase(std::string baseUrl, MainThreadQueue& gameThread);
  RealtimeDatabase(std::string baseUrl, MainThreadQueue& gameThread, Options options);
  // Stops the streams and the writer at once, wherever they are; what has not been heard yet is
  // dropped, so that no callback runs after this.
  ~RealtimeDatabase();
  RealtimeDatabase(const RealtimeDatabase&) = delete;
  RealtimeDatabase& operator=(const RealtimeDatabase&) = delete;

  const std::string& BaseUrl() const;

  // Listens to the place at `path` ("" is the root): GET <base><path>.json as an event stream;
  // every put and patch is applied to a local mirror and `onValue` hears the whole value after
  // each. A dropped stream is opened again after a growing pause; its first put replaces the
  // mirror. A refusal (cancel, auth_revoked, an answer that is not a stream, an event that
  // cannot be read) is heard as an error, and the stream is tried again after the next pause.
  // `query` (escaped, without "?": "orderBy=%22stars%22&limitToLast=100") listens to what that
  // query selects there instead. Returns the listener's number for StopListening.
  int Listen(std::string path, std::function<void(const ValueEvent&)> onValue, std::string query = {});
  // Closes that listener's stream; nothing more of it is heard, even what was on its way.
  void StopListening(int listener);

  // PUT `body` (JSON) to the address `url` with these extra header lines ("if-match: null_etag");
  // returns at once. At most one write per address is in flight: a newer body for the same
  // address replaces one still waiting, whose `done` hears status 0 with the error "superseded".
  // `done` (may be empty) runs on the game thread.
  void Put(std::string url, std::string body, std::vector<std::string> headers,
           std::function<void(const WriteResult&)> done = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::net
