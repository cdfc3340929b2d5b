#include "tests/platform/FakeHttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace fake {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

MHD_Result Collect(void* into, MHD_ValueKind, const char* key, const char* value) {
  static_cast<std::vector<std::pair<std::string, std::string>>*>(into)->emplace_back(key ? key : "",
                                                                                     value ? value : "");
  return MHD_YES;
}

struct StreamSource {
  std::shared_ptr<BodyStream> stream;
  const std::atomic<bool>* stopping;
};

ssize_t ReadStream(void* source, uint64_t, char* buffer, size_t max) {
  auto* s = static_cast<StreamSource*>(source);
  const long n = s->stream->Read(buffer, max, *s->stopping);
  if (n == -1) return MHD_CONTENT_READER_END_OF_STREAM;
  if (n == -2) return MHD_CONTENT_READER_END_WITH_ERROR;
  return n;
}

void FreeStream(void* source) { delete static_cast<StreamSource*>(source); }

MHD_Result Access(void* server, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char* upload, size_t* uploadSize, void** state) {
  if (!*state) {
    auto* request = new HttpRequest;
    request->method = method;
    request->path = url;
    request->at = std::chrono::steady_clock::now();
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &Collect, &request->headers);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &Collect, &request->arguments);
    *state = request;
    return MHD_YES;
  }
  auto* request = static_cast<HttpRequest*>(*state);
  if (*uploadSize) {
    request->body.append(upload, *uploadSize);
    *uploadSize = 0;
    return MHD_YES;
  }
  auto* self = static_cast<FakeHttpServer*>(server);
  HttpReply reply = self->Answer(*request);
  MHD_Response* response =
      reply.stream ? MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, &ReadStream,
                                                       new StreamSource{reply.stream, &self->Stopping()}, &FreeStream)
                   : MHD_create_response_from_buffer(reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  for (const auto& [name, value] : reply.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
  MHD_destroy_response(response);
  return queued;
}

void Completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  delete static_cast<HttpRequest*>(*state);
  *state = nullptr;
}

}  // namespace

std::string HttpRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (SameName(n, name)) return v;
  return {};
}

bool HttpRequest::HasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return SameName(h.first, name); });
}

std::string HttpRequest::Argument(std::string_view name) const {
  for (const auto& [n, v] : arguments)
    if (n == name) return v;
  return {};
}

void BodyStream::Send(std::string bytes) {
  std::lock_guard lock(mutex_);
  chunks_.push_back(std::move(bytes));
  changed_.notify_all();
}

void BodyStream::End() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

void BodyStream::Drop() {
  std::lock_guard lock(mutex_);
  dropped_ = true;
  changed_.notify_all();
}

bool BodyStream::WaitUntilSent(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, deadline, [this] { return chunks_.empty(); });
}

long BodyStream::Read(char* buffer, size_t max, const std::atomic<bool>& stopping) {
  std::unique_lock lock(mutex_);
  while (true) {
    // Pieces sent before a break still go out; a break then cuts the connection.
    while (!chunks_.empty() && offset_ == chunks_.front().size()) {
      chunks_.pop_front();
      offset_ = 0;
      changed_.notify_all();
    }
    if (!chunks_.empty()) {
      const std::string& front = chunks_.front();
      const size_t n = std::min(max, front.size() - offset_);
      std::memcpy(buffer, front.data() + offset_, n);
      offset_ += n;
      return static_cast<long>(n);
    }
    if (dropped_ || stopping) return -2;
    if (ended_) return -1;
    changed_.wait_for(lock, std::chrono::milliseconds(10));
  }
}

void Gate::Open() {
  std::lock_guard lock(mutex_);
  open_ = true;
  opened_.notify_all();
}

bool Gate::Wait(const std::atomic<bool>& stopping) {
  std::unique_lock lock(mutex_);
  while (!open_ && !stopping) opened_.wait_for(lock, std::chrono::milliseconds(10));
  return open_;
}

FakeHttpServer::FakeHttpServer(Handler handler) : handler_(std::move(handler)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION, 0, nullptr, nullptr,
                             &Access, this, MHD_OPTION_SOCK_ADDR, &address, MHD_OPTION_NOTIFY_COMPLETED, &Completed,
                             nullptr, MHD_OPTION_END);
  if (!daemon_) throw std::runtime_error("the test server cannot start");
  port_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)->port;
}

FakeHttpServer::~FakeHttpServer() {
  stopping_ = true;
  MHD_stop_daemon(daemon_);
}

std::string FakeHttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<HttpRequest> FakeHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool FakeHttpServer::WaitForRequests(size_t count, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, deadline, [&] { return requests_.size() >= count; });
}

HttpReply FakeHttpServer::Answer(const HttpRequest& request) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    arrived_.notify_all();
  }
  return handler_(request);
}

uint16_t UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace fake
