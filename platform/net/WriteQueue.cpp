#include "platform/net/WriteQueue.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/core/Log.h"
#include "platform/net/UrlText.h"

namespace engine::net {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  // The casts matter: tolower is undefined for a negative char, which bytes above 127 can be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// A line without a colon counts as a name from end to end, since substr takes npos as "the rest".
std::string_view HeaderName(std::string_view line) { return Trimmed(line.substr(0, line.find(':'))); }

WriteResult Failed(std::string error) {
  WriteResult result;
  result.error = std::move(error);
  return result;
}

}  // namespace

// What libcurl points into during one write. It copies neither the body, the header list nor the
// error buffer, and its callbacks get the address of the Transfer, so the object must stay where
// it is, behind its unique_ptr, until its handle has left the multi handle.
struct WriteQueue::Transfer {
  std::string place;
  Request request;
  Easy easy;
  HeaderList headers;
  WriteResult result;
  size_t maxBody = 0;
  char errorBuffer[CURL_ERROR_SIZE] = "";
};

WriteQueue::WriteQueue(RealtimeDatabase::Options options, Deliver deliver)
    : options_(options), deliver_(std::move(deliver)) {
  if (!UseCurl()) throw std::runtime_error("libcurl cannot be loaded");
  multi_.reset(Curl().multi_init());
  if (!multi_) throw std::runtime_error("libcurl cannot make a multi handle");
  // Servers cap the connections of one address; writes beyond these wait their turn.
  Curl().multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
  thread_ = std::thread([this] { Run(); });
}

WriteQueue::~WriteQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Curl().multi_wakeup(multi_.get());
  thread_.join();
}

void WriteQueue::Put(std::string url, std::string body, std::vector<std::string> headers, Done done) {
  // A line break in a header would let the caller's text start a header of its own.
  for (const auto& line : headers) {
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      deliver_(std::move(done), Failed("a header line holds a line break"));
      return;
    }
  }
  std::optional<Request> replaced;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    Place& place = places_[std::string(PlaceOf(url))];
    replaced = std::exchange(place.waiting, Request{std::move(url), std::move(body), std::move(headers), std::move(done)});
  }
  if (replaced) deliver_(std::move(replaced->done), Failed("superseded"));
  Curl().multi_wakeup(multi_.get());
}

void WriteQueue::Run() {
  CURLM* multi = multi_.get();
  while (true) {
    std::vector<std::pair<std::string, Request>> starting;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      for (auto& [name, place] : places_) {
        if (place.busy || !place.waiting) continue;
        place.busy = true;
        starting.emplace_back(name, std::move(*place.waiting));
        place.waiting.reset();
      }
    }
    for (auto& [name, request] : starting) Start(std::move(name), std::move(request));
    int running = 0;
    Curl().multi_perform(multi, &running);
    int left = 0;
    bool finished = false;
    while (CURLMsg* message = Curl().multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      finished = true;
      const auto it = std::find_if(transfers_.begin(), transfers_.end(),
                                   [easy = message->easy_handle](const auto& t) { return t->easy.get() == easy; });
      if (it == transfers_.end()) continue;
      const CURLcode result = message->data.result;
      Curl().multi_remove_handle(multi, (*it)->easy.get());
      std::unique_ptr<Transfer> transfer = std::move(*it);
      transfers_.erase(it);
      Finish(*transfer, result);
    }
    // A finished write may have left a newer body waiting for its place.
    if (!finished) Curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  for (auto& transfer : transfers_) Curl().multi_remove_handle(multi, transfer->easy.get());
  transfers_.clear();
}

void WriteQueue::Start(std::string place, Request request) {
  auto transfer = std::make_unique<Transfer>();
  transfer->place = std::move(place);
  transfer->request = std::move(request);
  try {
    Prepare(*transfer);
  } catch (const std::exception& e) {
    Log::Error(std::string("Database write cannot start: ") + e.what());
    deliver_(std::move(transfer->request.done), Failed(std::string("the write cannot start: ") + e.what()));
    // Run has marked the place busy and no Finish will come for this write; without this, later
    // bodies for the place would wait for ever.
    Release(transfer->place);
    return;
  }
  transfers_.push_back(std::move(transfer));
}

void WriteQueue::Prepare(Transfer& t) {
  Transfer* transfer = &t;
  transfer->maxBody = options_.maxAnswerBytes;
  transfer->easy.reset(Curl().easy_init());
  if (!transfer->easy) throw std::runtime_error("libcurl cannot make a handle");

  std::vector<std::string> lines;
  const auto& given = transfer->request.headers;
  if (std::none_of(given.begin(), given.end(), [](const std::string& l) { return SameName(HeaderName(l), "Content-Type"); }))
    lines.push_back("Content-Type: application/json");
  // No "Expect: 100-continue": a record is small, and a wait for the go-ahead costs a round trip.
  lines.push_back("Expect:");
  lines.insert(lines.end(), given.begin(), given.end());
  transfer->headers = MakeHeaderList(lines);

  CURL* e = transfer->easy.get();
  SetCommonOptions(e, static_cast<long>(options_.connectTimeout.count()), 3);
  Curl().easy_setopt(e, CURLOPT_URL, transfer->request.url.c_str());
  Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
  Curl().easy_setopt(e, CURLOPT_POSTFIELDS, transfer->request.body.data());
  Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer->request.body.size()));
  Curl().easy_setopt(e, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  Curl().easy_setopt(e, CURLOPT_HTTPHEADER, transfer->headers.get());
  // The answer echoes the record written: compressed where the server can.
  Curl().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  Curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.writeTimeout.count()));
  Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
  Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &WriteQueue::OnHeader);
  Curl().easy_setopt(e, CURLOPT_HEADERDATA, transfer);
  Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteQueue::OnBody);
  Curl().easy_setopt(e, CURLOPT_WRITEDATA, transfer);
  if (Curl().multi_add_handle(multi_.get(), e) != CURLM_OK) throw std::runtime_error("libcurl refuses the write");
}

void WriteQueue::Release(const std::string& name) {
  std::lock_guard lock(mutex_);
  const auto it = places_.find(name);
  if (it == places_.end()) return;
  it->second.busy = false;
  // An idle place is dropped, or the map would grow with each new address. One with a body waiting
  // stays, for Run to pick up.
  if (!it->second.waiting) places_.erase(it);
}

void WriteQueue::Finish(Transfer& transfer, CURLcode code) {
  WriteResult& result = transfer.result;
  Curl().easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &result.status);
  if (code != CURLE_OK) result.error = TransferError(code, transfer.errorBuffer);
  const std::string shown = ShownUrl(transfer.request.url);
  const long status = result.status;
  const std::string error = result.error;
  deliver_(std::move(transfer.request.done), std::move(result));
  if (status == 0)
    Log::Info("Database write to " + shown + ": no answer (" + error + ")");
  else if (status >= 400)
    Log::Info("Database write to " + shown + ": the database answered " + std::to_string(status));

  Release(transfer.place);
}

size_t WriteQueue::OnHeader(char* data, size_t size, size_t count, void* user) try {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  const std::string_view line(data, bytes);
  // Each answer of a redirected write starts with its status line; only the last one counts.
  if (line.starts_with("HTTP/")) {
    transfer.result.etag.clear();
    transfer.result.ownerSecret.clear();
    return bytes;
  }
  const size_t colon = line.find(':');
  // The blank line that ends the headers comes here too, and has no colon.
  if (colon == std::string_view::npos) return bytes;
  const std::string_view name = Trimmed(line.substr(0, colon));
  // Split at the first colon only: "ETag: a:b" with its line end gives the value "a:b".
  const std::string_view value = Trimmed(line.substr(colon + 1));
  if (SameName(name, "ETag")) transfer.result.etag.assign(value);
  if (SameName(name, "X-Owner-Secret")) transfer.result.ownerSecret.assign(value);
  return bytes;
} catch (...) {
  return 0;  // nothing may be thrown through libcurl: the write fails instead
}

size_t WriteQueue::OnBody(char* data, size_t size, size_t count, void* user) try {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  std::string& body = transfer.result.body;
  // With maxBody 10 and 8 bytes held, a piece of 5 adds 2. The full count is returned all the
  // same, since libcurl takes a smaller one as a failure.
  if (body.size() < transfer.maxBody) body.append(data, std::min(bytes, transfer.maxBody - body.size()));
  return bytes;
} catch (...) {
  return 0;
}

}  // namespace engine::net
