#include "server/HttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "server/GzipEncoder.h"
#include "server/ServerLog.h"
#include "server/Service.h"

namespace dbserver {

// One request on a connection, from its request line to its end.
struct HttpServer::Exchange {
  HttpServer* server = nullptr;
  MHD_Connection* connection = nullptr;
  ConnectionGuard::Connection* guarded = nullptr;
  std::string target;
  std::string method;
  std::string body;
  bool started = false, submitted = false, tooLarge = false;
  int status = 0;
  std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();

  std::mutex mutex;  // the four below, shared with the thread that answers
  bool waiting = false, queued = false;
  std::optional<Response> answer;
};

// The body of an event stream: what the connection reads its events from.
struct HttpServer::StreamBody {
  std::shared_ptr<Subscription> subscription;
  MHD_Connection* connection;
};

// A body read through a gzip encoder: from a reader of the library's kind (bytes, 0 for none
// yet, or its end and error codes), compressed as the client takes it. A stream's events are
// flushed as they are read, so that each reaches its listener at once.
struct HttpServer::GzipBody {
  using Source = ssize_t (*)(void*, uint64_t, char*, size_t);
  Source read;
  void* source;
  void (*freeSource)(void*);
  bool flushEach;
  GzipEncoder encoder;
  std::string ready;  // compressed, not yet taken
  size_t taken = 0;
  bool finished = false;

  GzipBody(Source read, void* source, void (*freeSource)(void*), bool stream)
      : read(read), source(source), freeSource(freeSource), flushEach(stream),
        encoder(stream ? GzipEncoder::Use::Stream : GzipEncoder::Use::Reply) {}
  ~GzipBody() { freeSource(source); }
};

namespace {

using Exchange = HttpServer::Exchange;
using StreamBody = HttpServer::StreamBody;
using Holder = std::shared_ptr<Exchange>;

constexpr size_t kStreamBlock = 32 * 1024;
// The request line and headers a request may bring; the game's are a few hundred bytes.
constexpr size_t kHeaderBytes = 16 * 1024;

// The library's own notes are mostly clients that went away: ordinary lines, not errors.
void MhdLog(void*, const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Should a note ever quote a whole target, its secret stays out of the log.
  for (size_t at = line.find("auth="); at != std::string::npos; at = line.find("auth=", at + 5)) {
    const size_t end = line.find_first_of("&' `\"", at + 5);
    line.replace(at + 5, (end == std::string::npos ? line.size() : end) - at - 5, "...");
  }
  LogInfo("http: " + line);
}

// The path for the log: no query (secrets travel there), no control characters, not too long.
std::string Printable(const std::string& target) {
  std::string out;
  for (const char c : target.substr(0, target.find('?'))) {
    if (out.size() >= 200) return out + "...";
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  }
  return out;
}

std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "unknown";
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  return text[0] ? text : "unknown";
}

MHD_Result CountHeaderBytes(void* cls, MHD_ValueKind, const char* key, const char* value) {
  *static_cast<size_t*>(cls) += (key ? std::strlen(key) : 0) + (value ? std::strlen(value) : 0) + 4;
  return MHD_YES;
}

MHD_Result AddHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<std::vector<Header>*>(cls)->push_back({key ? key : "", value ? value : ""});
  return MHD_YES;
}

ssize_t ReadStream(void* cls, uint64_t, char* buffer, size_t max) {
  auto* body = static_cast<StreamBody*>(cls);
  const ssize_t read =
      body->subscription->Stream().Read(buffer, max, [body] { MHD_suspend_connection(body->connection); });
  if (read == EventStream::kEnded) return MHD_CONTENT_READER_END_OF_STREAM;
  if (read == EventStream::kDropped) return MHD_CONTENT_READER_END_WITH_ERROR;
  return read;
}

ssize_t ReadPieces(void* cls, uint64_t, char* buffer, size_t max) {
  const size_t read = (*static_cast<std::shared_ptr<ReplyBody>*>(cls))->Read(buffer, max);
  return read ? static_cast<ssize_t>(read) : MHD_CONTENT_READER_END_WITH_ERROR;
}

// The same, for a reader that does not know the size (the gzip encoder): its end is a read of 0.
ssize_t ReadPiecesToEnd(void* cls, uint64_t, char* buffer, size_t max) {
  const size_t read = (*static_cast<std::shared_ptr<ReplyBody>*>(cls))->Read(buffer, max);
  return read ? static_cast<ssize_t>(read) : MHD_CONTENT_READER_END_OF_STREAM;
}

void FreePieces(void* cls) { delete static_cast<std::shared_ptr<ReplyBody>*>(cls); }

using GzipBody = HttpServer::GzipBody;

ssize_t ReadGzip(void* cls, uint64_t, char* buffer, size_t max) {
  auto* body = static_cast<GzipBody*>(cls);
  try {
    while (body->taken == body->ready.size()) {
      if (body->finished) return MHD_CONTENT_READER_END_OF_STREAM;
      body->ready.clear();
      body->taken = 0;
      char plain[kStreamBlock];
      const ssize_t read = body->read(body->source, 0, plain, sizeof plain);
      if (read == MHD_CONTENT_READER_END_OF_STREAM) {
        body->encoder.Finish(body->ready);
        body->finished = true;
      } else if (read < 0) {
        return read;  // an error, or a stream that ends with one
      } else if (read == 0) {
        return 0;  // a stream with nothing to send yet: its reader has suspended the connection
      } else {
        body->encoder.Add({plain, static_cast<size_t>(read)}, body->ready, body->flushEach);
      }
    }
  } catch (const std::exception& e) {
    LogInfo(std::string("gzip: ") + e.what());
    return MHD_CONTENT_READER_END_WITH_ERROR;
  }
  const size_t n = std::min(max, body->ready.size() - body->taken);
  std::memcpy(buffer, body->ready.data() + body->taken, n);
  body->taken += n;
  return static_cast<ssize_t>(n);
}

void FreeGzip(void* cls) { delete static_cast<GzipBody*>(cls); }

// Below this a body is sent as it is: gzip's own header and trailer take 18 bytes.
constexpr size_t kSmallestGzipped = 256;
// Up to this a body is compressed whole and sent with its length; a larger one as it is read.
constexpr size_t kWholeGzipped = 256 * 1024;

bool ClientAcceptsGzip(MHD_Connection* connection) {
  const char* accepted = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
  return accepted && AcceptsGzip(accepted);
}

// A response read through `read` from `source`, in gzip when `gzip`; `source` is freed with it.
MHD_Response* CallbackResponse(uint64_t size, GzipBody::Source read, void* source, void (*freeSource)(void*),
                               bool gzip, bool stream) {
  if (!gzip) {
    MHD_Response* reply = MHD_create_response_from_callback(size, kStreamBlock, read, source, freeSource);
    if (!reply) freeSource(source);
    return reply;
  }
  auto* body = new GzipBody(read, source, freeSource, stream);
  MHD_Response* reply = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, &ReadGzip, body, &FreeGzip);
  if (!reply) FreeGzip(body);
  return reply;
}

void FreeStream(void* cls) {
  auto* body = static_cast<StreamBody*>(cls);
  body->subscription->Stream().SetWake({});
  delete body;
}

MHD_Result Queue(Exchange& exchange, Response response) {
  // A connection that timed out has had its answer already.
  if (!exchange.server->guard.Answering(exchange.guarded)) return MHD_NO;
  MHD_Response* reply;
  // Every answer with a body may come in gzip; one that is small or empty is sent as it is.
  const bool compressible = response.stream || (response.pieces ? response.pieces->Size() : response.body.size()) >= kSmallestGzipped;
  bool gzip = compressible && ClientAcceptsGzip(exchange.connection);
  if (response.stream) {
    auto* body = new StreamBody{response.stream, exchange.connection};
    MHD_Connection* connection = exchange.connection;
    response.stream->Stream().SetWake([connection] { MHD_resume_connection(connection); });
    reply = CallbackResponse(MHD_SIZE_UNKNOWN, &ReadStream, body, &FreeStream, gzip, true);
  } else if (response.pieces && !(gzip && response.pieces->Size() <= kWholeGzipped)) {
    const size_t size = response.pieces->Size();
    auto* pieces = new std::shared_ptr<ReplyBody>(std::move(response.pieces));
    reply = CallbackResponse(size, gzip ? &ReadPiecesToEnd : &ReadPieces, pieces, &FreePieces, gzip, false);
  } else {
    if (response.pieces) response.body = response.pieces->Text();
    if (gzip) {
      try {
        response.body = GzipEncoder::Compress(response.body);
      } catch (const std::exception& e) {
        LogInfo(std::string("gzip: ") + e.what() + "; answered as it is");
        gzip = false;
      }
    }
    reply = MHD_create_response_from_buffer(response.body.size(), response.body.data(), MHD_RESPMEM_MUST_COPY);
  }
  if (!reply) return MHD_NO;
  if (response.status != 204) MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.c_str());
  for (const Header& header : response.headers) MHD_add_response_header(reply, header.name.c_str(), header.value.c_str());
  if (compressible) MHD_add_response_header(reply, MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING);
  if (gzip) MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
  exchange.status = response.status;
  const MHD_Result queued = MHD_queue_response(exchange.connection, static_cast<unsigned>(response.status), reply);
  MHD_destroy_response(reply);
  return queued;
}

// Queues the service's answer if it has come, else suspends the connection until the service
// resumes it. `lock` holds the exchange's mutex.
MHD_Result QueueOrWait(Exchange& exchange, MHD_Connection* connection, std::unique_lock<std::mutex>& lock) {
  if (exchange.answer) {
    Response answer = std::move(*exchange.answer);
    exchange.answer.reset();
    exchange.queued = true;
    lock.unlock();
    return Queue(exchange, std::move(answer));
  }
  // The library may call once more after the answer went out (a write's answer queued as its
  // connection resumed): there is nothing left to wait for.
  if (exchange.queued) return MHD_YES;
  MHD_suspend_connection(connection);
  exchange.waiting = true;
  return MHD_YES;
}

ConnectionGuard::Connection* Guarded(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<ConnectionGuard::Connection*>(info->socket_context) : nullptr;
}

void* Begin(void* cls, const char* uri, MHD_Connection* connection) {
  auto exchange = std::make_shared<Exchange>();
  exchange->server = static_cast<HttpServer*>(cls);
  exchange->connection = connection;
  exchange->guarded = Guarded(connection);
  exchange->server->guard.RequestLine(exchange->guarded);
  exchange->target = uri ? uri : "";
  return new Holder(std::move(exchange));
}

void Connected(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code) {
  auto* server = static_cast<HttpServer*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    *socketContext = info ? server->guard.Opened(info->connect_fd, ClientAddress(connection)) : nullptr;
  } else {
    server->guard.Closed(static_cast<ConnectionGuard::Connection*>(*socketContext));
    *socketContext = nullptr;
  }
}

void Completed(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode code) {
  auto* holder = static_cast<Holder*>(*context);
  if (!holder) return;
  const Exchange& exchange = **holder;
  auto* server = static_cast<HttpServer*>(cls);
  server->guard.Answered(exchange.guarded);
  if (exchange.status >= 500 || server->options.logRequests) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - exchange.begun).count();
    char timing[32];
    std::snprintf(timing, sizeof timing, "%.1f ms", ms);
    LogInfo(exchange.method + " " + Printable(exchange.target) + " " +
            (exchange.status ? std::to_string(exchange.status) : std::string("no answer")) + " " + timing +
            (code == MHD_REQUEST_TERMINATED_COMPLETED_OK ? "" : " (connection ended early)"));
  }
  delete holder;
  *context = nullptr;
}

MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char* upload, size_t* uploadSize, void** context) {
  auto* server = static_cast<HttpServer*>(cls);
  if (!*context) *context = Begin(server, url, connection);
  const Holder holder = *static_cast<Holder*>(*context);
  Exchange& exchange = *holder;
  const size_t limit = server->service.Settings().bodyBytes;

  if (!exchange.started) {
    exchange.started = true;
    exchange.method = method ? method : "";
    if (!server->guard.HeadersRead(exchange.guarded)) return MHD_NO;
    // Headers past this get the protocol's error here; far past it (past the connection's
    // memory) the library answers 431 itself, as a short HTML page.
    size_t headerBytes = exchange.target.size();
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &CountHeaderBytes, &headerBytes);
    if (headerBytes > kHeaderBytes)
      return Queue(exchange, ErrorResponse(431, "the request's headers are larger than " + std::to_string(kHeaderBytes) + " bytes"));
    // Refused before the body is read: the client learns it at once and sends nothing more.
    if (const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
      char* end = nullptr;
      const unsigned long long declared = std::strtoull(length, &end, 10);
      if (end != length && declared > limit)
        return Queue(exchange, ErrorResponse(413, "the body is larger than " + std::to_string(limit) + " bytes"));
    }
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    if (!exchange.tooLarge && exchange.body.size() + *uploadSize <= limit) {
      exchange.body.append(upload, *uploadSize);
    } else {
      // A body without a length went past the limit: the library answers only once it has all
      // of it, so the rest is read and dropped; the body's deadline ends one that never ends.
      exchange.tooLarge = true;
      exchange.body.clear();
    }
    *uploadSize = 0;
    return MHD_YES;
  }

  // The body is in: from here the request waits on the service, not on its client.
  if (!server->guard.Answering(exchange.guarded)) return MHD_NO;
  if (exchange.tooLarge) return Queue(exchange, ErrorResponse(413, "the body is larger than " + std::to_string(limit) + " bytes"));
  {
    std::unique_lock lock(exchange.mutex);
    if (exchange.answer || exchange.submitted) return QueueOrWait(exchange, connection, lock);
  }

  Request request;
  request.method = exchange.method;
  request.target = exchange.target;
  request.body = std::move(exchange.body);
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &AddHeader, &request.headers);
  request.client = ClientAddress(connection);
  if (server->options.trustProxy) {
    if (const char* forwarded = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Forwarded-For")) {
      std::string last = forwarded;
      last = last.substr(last.rfind(',') == std::string::npos ? 0 : last.rfind(',') + 1);
      last.erase(0, last.find_first_not_of(" \t"));
      last.erase(last.find_last_not_of(" \t") + 1);
      if (!last.empty()) request.client = last;
    }
  }
  exchange.submitted = true;
  server->service.Handle(std::move(request), [holder](Response response) {
    std::unique_lock lock(holder->mutex);
    holder->answer = std::move(response);
    if (!holder->waiting) return;
    holder->waiting = false;
    MHD_Connection* waiting = holder->connection;
    lock.unlock();
    MHD_resume_connection(waiting);
  });

  std::unique_lock lock(exchange.mutex);
  return QueueOrWait(exchange, connection, lock);
}

}  // namespace

HttpServer::HttpServer(Service& service, HttpOptions opts)
    : service(service), options(std::move(opts)), guard([this] {
        ConnectionLimits limits = options.connections;
        if (options.trustProxy) limits.perAddress = 0;
        return limits;
      }()) {
  sockaddr_storage address{};
  bool v6 = false;
  if (auto* in = reinterpret_cast<sockaddr_in*>(&address); inet_pton(AF_INET, options.host.c_str(), &in->sin_addr) == 1) {
    in->sin_family = AF_INET;
    in->sin_port = htons(options.port);
  } else if (auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
             inet_pton(AF_INET6, options.host.c_str(), &in6->sin6_addr) == 1) {
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(options.port);
    v6 = true;
  } else {
    throw std::runtime_error("--host takes a numeric address (127.0.0.1, 0.0.0.0, ::1, ::), not '" + options.host + "'");
  }
  const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  if (v6) flags |= MHD_USE_IPv6;
  daemon = MHD_start_daemon(
      flags, options.port, nullptr, nullptr, &Access, this,
      MHD_OPTION_EXTERNAL_LOGGER, &MhdLog, this,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
      MHD_OPTION_URI_LOG_CALLBACK, &Begin, this,
      MHD_OPTION_NOTIFY_COMPLETED, &Completed, this,
      MHD_OPTION_NOTIFY_CONNECTION, &Connected, this,
      // The guard counts and refuses with an answer; the library's own limit, shared out among its
      // threads, is kept out of its way.
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(std::min<size_t>(options.connections.total * threads + 64, 1u << 20)),
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(std::max<long long>(1, (options.connections.idle.count() + 999) / 1000)),
      MHD_OPTION_THREAD_POOL_SIZE, threads,
      // Request line and headers; bodies are collected apart from it.
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(64 * 1024),
      MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,
      MHD_OPTION_END);
  if (!daemon) throw std::runtime_error("cannot listen on " + options.host + " port " + std::to_string(options.port));
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
  port = info ? info->port : options.port;
}

HttpServer::~HttpServer() { Stop(); }

std::string HttpServer::Address() const {
  const bool v6 = options.host.find(':') != std::string::npos;
  return (v6 ? "[" + options.host + "]" : options.host) + ":" + std::to_string(port);
}

void HttpServer::Quiesce() { guard.StopTaking(); }

void HttpServer::Stop() {
  if (!daemon) return;
  MHD_stop_daemon(daemon);
  daemon = nullptr;
}

}  // namespace dbserver
