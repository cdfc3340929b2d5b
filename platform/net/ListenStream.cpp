#include "platform/net/ListenStream.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "platform/core/Log.h"
#include "platform/net/UrlText.h"

namespace engine::net {
namespace {

using Clock = std::chrono::steady_clock;

bool IsEventStream(const char* contentType) {
  if (!contentType) return false;
  static constexpr std::string_view kType = "text/event-stream";
  std::string_view type(contentType);
  if (type.size() < kType.size()) return false;
  for (size_t i = 0; i < kType.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(type[i])) != kType[i]) return false;
  return type.size() == kType.size() || type[kType.size()] == ';' || type[kType.size()] == ' ';
}

std::string Seconds(std::chrono::milliseconds length) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(length.count()) / 1000.0);
  return text;
}

}  // namespace

// What one connection's callbacks share.
struct ListenStream::Transfer {
  ListenStream* stream;
  CURL* easy;
  StreamReader* reader;
  Clock::time_point lastByte;
  bool checked = false;    // the answer's status and type were looked at
  bool notStream = false;
  std::string failure;     // what went wrong inside a callback
};

ListenStream::ListenStream(std::string url, RealtimeDatabase::Options options, Deliver deliver)
    : url_(std::move(url)), shown_(ShownUrl(url_)), options_(options), deliver_(std::move(deliver)) {
  if (!UseCurl()) throw std::runtime_error("libcurl cannot be loaded");
  multi_.reset(Curl().multi_init());
  if (!multi_) throw std::runtime_error("libcurl cannot make a multi handle");
  thread_ = std::thread([this] { Run(); });
}

ListenStream::~ListenStream() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  Curl().multi_wakeup(multi_.get());
  thread_.join();
}

void ListenStream::Run() {
  auto pause = options_.firstRetry;
  while (!stopping_) {
    const auto opened = Clock::now();
    Outcome outcome;
    try {
      outcome = Connect();
    } catch (const std::exception& e) {
      outcome.reason = std::string("the stream failed: ") + e.what();
    }
    if (outcome.stopped || stopping_) return;
    if (outcome.received && !outcome.refused && Clock::now() - opened >= options_.healthyAfter)
      pause = options_.firstRetry;
    Log::Info("Database listener " + shown_ + ": " + (outcome.refused ? "refused" : outcome.reason) +
              "; opening it again in " + Seconds(pause));
    if (!Pause(pause)) return;
    pause = std::min(pause * 2, options_.longestRetry);
  }
}

bool ListenStream::Pause(std::chrono::milliseconds length) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, length, [this] { return stopping_.load(); });
}

ListenStream::Outcome ListenStream::Connect() {
  Outcome outcome;
  StreamReader reader([this, &outcome](StreamEvent&& event) { return OnEvent(std::move(event), outcome); },
                      {.maxLineBytes = 4096, .maxEventBytes = options_.maxEventBytes});
  Easy easy(Curl().easy_init());
  if (!easy) throw std::runtime_error("libcurl cannot make a handle");
  HeaderList headers = MakeHeaderList({"Accept: text/event-stream", "Cache-Control: no-cache"});
  char errorBuffer[CURL_ERROR_SIZE] = "";
  Transfer transfer{this, easy.get(), &reader, Clock::now(), false, false, {}};

  CURL* e = easy.get();
  SetCommonOptions(e, static_cast<long>(options_.connectTimeout.count()), 5);
  Curl().easy_setopt(e, CURLOPT_URL, url_.c_str());
  Curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  // Every coding libcurl decodes (gzip, deflate): the server may compress the events.
  Curl().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  Curl().easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024);
  Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
  Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &ListenStream::OnBytes);
  Curl().easy_setopt(e, CURLOPT_WRITEDATA, &transfer);

  CURLM* multi = multi_.get();
  Curl().multi_add_handle(multi, e);
  bool done = false;
  CURLcode result = CURLE_OK;
  while (true) {
    int running = 0;
    Curl().multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = Curl().multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        done = true;
        result = message->data.result;
      }
    }
    if (done) break;
    if (stopping_) {
      outcome.stopped = true;
      break;
    }
    const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - transfer.lastByte);
    if (silent >= options_.silenceLimit) {
      outcome.reason = "no data for " + Seconds(silent);
      break;
    }
    const auto wait = std::min<std::chrono::milliseconds>(options_.silenceLimit - silent, std::chrono::seconds(1));
    Curl().multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()) + 1, nullptr);
  }
  Curl().multi_remove_handle(multi, e);
  if (outcome.stopped || stopping_ || outcome.refused) return outcome;

  long status = 0;
  char* contentType = nullptr;
  Curl().easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  Curl().easy_getinfo(e, CURLINFO_CONTENT_TYPE, &contentType);
  if (status != 0 && (transfer.notStream || status != 200 || !IsEventStream(contentType))) {
    Refuse("the database answered " + std::to_string(status) + " (" +
               ShownText(contentType ? contentType : "no content type", 80) + ") instead of an event stream",
           outcome);
  } else if (done && result == CURLE_BAD_CONTENT_ENCODING) {
    // What came before the fault was whole events, and stays; the next connection starts afresh.
    Refuse("the stream's compressed data cannot be decoded (" + TransferError(result, errorBuffer) + ")", outcome);
  } else if (!transfer.failure.empty()) {
    outcome.reason = "the stream failed (" + ShownText(transfer.failure) + ")";
  } else if (done) {
    outcome.reason = result == CURLE_OK ? "the database closed the stream"
                     : status == 0      ? "no answer (" + TransferError(result, errorBuffer) + ")"
                                        : "the stream broke (" + TransferError(result, errorBuffer) + ")";
  }
  return outcome;
}

size_t ListenStream::OnBytes(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // Nothing may be thrown through libcurl.
  try {
    return transfer.stream->Take(transfer, data, size * count);
  } catch (const std::exception& e) {
    transfer.failure = e.what();
  } catch (...) {
    transfer.failure = "an unknown exception";
  }
  return 0;
}

size_t ListenStream::Take(Transfer& transfer, char* data, size_t bytes) {
  transfer.lastByte = Clock::now();
  if (stopping_) return 0;
  if (!transfer.checked) {
    transfer.checked = true;
    long status = 0;
    char* contentType = nullptr;
    Curl().easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    Curl().easy_getinfo(transfer.easy, CURLINFO_CONTENT_TYPE, &contentType);
    // Whatever else came is not read.
    transfer.notStream = status != 200 || !IsEventStream(contentType);
    if (transfer.notStream) return 0;
  }
  return transfer.reader->Feed({data, bytes}) ? bytes : 0;
}

bool ListenStream::OnEvent(StreamEvent&& event, Outcome& outcome) {
  switch (event.type) {
    case StreamEvent::Type::Write: {
      std::string error;
      if (!mirror_.Apply(std::move(event.write), &error)) {
        Refuse("a write of the stream cannot be applied: " + error, outcome);
        return false;
      }
      deliver_({mirror_.Value(), {}});
      if (!outcome.received) Log::Info("Database listener " + shown_ + ": receiving");
      outcome.received = true;
      return true;
    }
    case StreamEvent::Type::KeepAlive:
      return true;
    case StreamEvent::Type::Cancel:
      Refuse("the database cancelled the listener (it may no longer read the place)", outcome);
      return false;
    case StreamEvent::Type::AuthRevoked:
      Refuse("the database revoked the listener's credential", outcome);
      return false;
    case StreamEvent::Type::Unreadable:
      Refuse("the stream cannot be read: " + ShownText(event.error), outcome);
      return false;
  }
  return false;
}

void ListenStream::Refuse(const std::string& why, Outcome& outcome) {
  outcome.refused = true;
  Log::Error("Database listener " + shown_ + ": " + why);
  deliver_({nullptr, why});
}

}  // namespace engine::net
