#pragma once
// The database writes on one thread of their own, many at once through one libcurl multi
// handle. One write per place is in flight at a time; a newer body for a place replaces the one
// still waiting there, so that a burst of saves sends the first and the last.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Curl.h"
#include "platform/net/RealtimeDatabase.h"

namespace engine::net {

class WriteQueue {
 public:
  using Done = std::function<void(const WriteResult&)>;
  // Hands a result on to the thread that should hear it; runs on any thread.
  using Deliver = std::function<void(Done done, WriteResult result)>;

  WriteQueue(RealtimeDatabase::Options options, Deliver deliver);
  // Returns promptly; the writes in flight are abandoned and nobody hears of them.
  ~WriteQueue();
  WriteQueue(const WriteQueue&) = delete;
  WriteQueue& operator=(const WriteQueue&) = delete;

  // Never waits for the network.
  void Put(std::string url, std::string body, std::vector<std::string> headers, Done done);

 private:
  struct Request {
    std::string url;
    std::string body;
    std::vector<std::string> headers;
    Done done;
  };
  struct Place {
    bool busy = false;
    std::optional<Request> waiting;
  };
  struct Transfer;

  void Run();
  void Start(std::string place, Request request);
  void Prepare(Transfer& transfer);
  void Finish(Transfer& transfer, CURLcode result);
  // The place may take its next write.
  void Release(const std::string& place);
  static size_t OnHeader(char* data, size_t size, size_t count, void* transfer);
  static size_t OnBody(char* data, size_t size, size_t count, void* transfer);

  const RealtimeDatabase::Options options_;
  const Deliver deliver_;

  std::mutex mutex_;
  std::map<std::string, Place> places_;  // by the address without its query
  bool stopping_ = false;
  Multi multi_;
  std::list<std::unique_ptr<Transfer>> transfers_;  // the writer thread's own
  std::thread thread_;
};

}  // namespace engine::net
