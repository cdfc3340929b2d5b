#include "tests/server/ServerTestSupport.h"

#include "server/ServerLog.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

extern char** environ;

namespace dbserver_test {
namespace {

// The function-local static runs its initializer once even when several threads arrive together;
// later calls only pass the finished check.
void InitCurlOnce() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

std::string Lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F could give.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

size_t CollectBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  // libcurl takes any count other than the full one as a write error and aborts the transfer.
  return size * count;
}

// libcurl hands over one header line at a time, including the status line and the blank line at
// the end; a line without a colon stores nothing. "X-Tag: abc\r\n" becomes the entry "x-tag" with
// value "abc", and a repeated name keeps its last value.
size_t CollectHeader(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  auto& headers = *static_cast<std::map<std::string, std::string>*>(out);
  if (line.rfind("HTTP/", 0) == 0) headers.clear();  // a new answer (after 100 Continue)
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    // For a value of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so
    // everything is erased and the header stays present but empty.
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
    headers[Lower(line.substr(0, colon))] = value;
  }
  return size * count;
}

// This initializer runs during static initialization, so the log is already quiet when the first
// test body starts.
const bool quiet = [] {
  QuietLog();
  return true;
}();

}  // namespace

void QuietLog() {
  dbserver::SetLogSink([](const std::string&) {});
}

std::string Reply::Header(const std::string& name) const {
  const auto it = headers.find(Lower(name));
  return it == headers.end() ? std::string() : it->second;
}

Json Reply::Value() const {
  // With exceptions turned off a parse error gives a discarded value, so the check below records a
  // failure and the test goes on.
  const Json value = Json::parse(body, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << "the body is not JSON: " << body;
  return value;
}

Client::Client(uint16_t port) : port(port) {
  InitCurlOnce();
  curl = curl_easy_init();
}

Client::~Client() { curl_easy_cleanup(static_cast<CURL*>(curl)); }

Reply Client::Call(const std::string& method, const std::string& target, const std::string& body,
                   const std::vector<std::string>& headers) {
  CURL* handle = static_cast<CURL*>(curl);
  // The reset clears the options of the previous call, such as its body, but keeps the handle's
  // open connections, which is how consecutive calls share one.
  curl_easy_reset(handle);
  Reply reply;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + target;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (method == "GET" && body.empty()) curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  // A PUT or PATCH with an empty body still goes this way, so that it is sent with a length of
  // zero. libcurl keeps only the pointer to the body, which must therefore live until the transfer
  // ends; the explicit size lets the body contain NUL bytes.
  if (!body.empty() || method == "PUT" || method == "PATCH") {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  // A header name with nothing after the colon removes that header, so libcurl does not hold back
  // a larger body while it waits for "100 Continue".
  curl_slist* list = curl_slist_append(nullptr, "Expect:");
  for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CollectBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CollectHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &reply.headers);
  const CURLcode result = curl_easy_perform(handle);
  curl_slist_free_all(list);
  // Only transport failures come here; an HTTP error such as 404 is a normal reply with its
  // status. Body and headers may already hold what arrived before the failure.
  if (result != CURLE_OK) {
    reply.error = curl_easy_strerror(result);
    reply.status = 0;
    return reply;
  }
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

Reply Call(uint16_t port, const std::string& method, const std::string& target, const std::string& body,
           const std::vector<std::string>& headers) {
  Client client(port);
  return client.Call(method, target, body, headers);
}

std::string RawExchange(uint16_t port, const std::string& bytes, std::chrono::milliseconds timeout) {
  RawConnection connection(port);
  connection.Send(bytes);
  return connection.ReadUntilClosed(timeout);
}

RawConnection::RawConnection(uint16_t port, const std::string& from, int receiveBuffer) {
  fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "cannot connect from " << from << ": " << std::strerror(errno);
    closed = true;
  }
}

RawConnection::~RawConnection() { close(fd); }

void RawConnection::Send(const std::string& bytes) {
  // The server may answer and close before all is sent; what it said is what counts.
  (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds limit) {
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[16384];
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) closed = true;
    else answer.append(buffer, static_cast<size_t>(got));
  }
  return answer;
}

std::string RawConnection::ReadAvailable() {
  std::string answer;
  char buffer[16384];
  while (!closed) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) answer.append(buffer, static_cast<size_t>(got));
    else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
    else break;
  }
  return answer;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"') out += "%22";
    else if (c == '$') out += "%24";
    else if (c == ' ') out += "%20";
    else out += c;
  }
  return out;
}

std::set<std::string> Keys(const Json& value) {
  std::set<std::string> keys;
  if (value.is_object())
    for (const auto& [key, member] : value.items()) keys.insert(key);
  return keys;
}

bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it is tried at least once, and a success during
  // the last sleep still counts.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

EventReader::EventReader(uint16_t port, const std::string& target, bool gzip) {
  InitCurlOnce();
  thread = std::thread([this, port, target, gzip] { Run(port, target, gzip); });
}

EventReader::~EventReader() {
  // The flag is read only in the progress callback, which libcurl calls about once a second on an
  // idle stream, so the join can take about that long. It must finish before the members go,
  // because the thread still uses the mutex and the event list.
  stop = true;
  thread.join();
}

void EventReader::Run(uint16_t port, std::string target, bool gzip) {
  CURL* handle = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + target;
  curl_slist* list = curl_slist_append(nullptr, "Accept: text/event-stream");
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
  if (gzip) curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnData);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION,
                   +[](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                     return static_cast<EventReader*>(self)->stop ? 1 : 0;
                   });
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  curl_easy_perform(handle);
  curl_slist_free_all(list);
  curl_easy_cleanup(handle);
  std::lock_guard lock(mutex);
  ended = true;
  changed.notify_all();
}

size_t EventReader::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* reader = static_cast<EventReader*>(self);
  const std::string line(data, size * count);
  std::lock_guard lock(reader->mutex);
  if (line.rfind("HTTP/", 0) == 0 && line.size() > 12) reader->status = std::stol(line.substr(9, 3));
  const std::pair<const char*, std::string*> fields[] = {{"content-type:", &reader->contentType},
                                                         {"content-encoding:", &reader->contentEncoding}};
  for (const auto& [name, field] : fields) {
    if (Lower(line).rfind(name, 0) != 0) continue;
    std::string value = line.substr(std::strlen(name));
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r\n") + 1);
    *field = value;
  }
  return size * count;
}

// Chunks may split an event anywhere, so text collects in `pending` until a blank line completes a
// block. After "event: put\ndata: 1\n" nothing is ready; the next chunk "\nevent: p" completes one
// event and leaves "event: p" for later.
size_t EventReader::OnData(char* data, size_t size, size_t count, void* self) {
  auto* reader = static_cast<EventReader*>(self);
  std::lock_guard lock(reader->mutex);
  reader->pending.append(data, size * count);
  for (size_t end; (end = reader->pending.find("\n\n")) != std::string::npos;) {
    const std::string block = reader->pending.substr(0, end);
    reader->pending.erase(0, end + 2);
    Event event;
    std::string data;
    size_t start = 0;
    // The last line ends at block.size(), which sets start one past it and ends the loop. A second
    // data line in a block would replace the first.
    while (start <= block.size()) {
      const size_t stop = std::min(block.find('\n', start), block.size());
      const std::string line = block.substr(start, stop - start);
      if (line.rfind("event: ", 0) == 0) event.name = line.substr(7);
      if (line.rfind("data: ", 0) == 0) data = line.substr(6);
      start = stop + 1;
    }
    // A block without a data line parses an empty text, which is discarded and reported; the event
    // is still stored, so counts include it.
    event.data = Json::parse(data, nullptr, false);
    EXPECT_FALSE(event.data.is_discarded()) << "an event's data is not JSON: " << block;
    reader->events.push_back(std::move(event));
  }
  reader->changed.notify_all();
  return size * count;
}

std::vector<EventReader::Event> EventReader::Events(bool keepAlives) {
  std::lock_guard lock(mutex);
  std::vector<Event> out;
  for (const Event& event : events)
    if (keepAlives || event.name != "keep-alive") out.push_back(event);
  return out;
}

std::vector<EventReader::Event> EventReader::WaitFor(size_t count, bool keepAlives, std::chrono::seconds limit) {
  {
    // The inner scope releases the lock before Events() takes it again, since std::mutex cannot be
    // locked twice by one thread. The wait also stops when the stream has ended, as no more events
    // can come.
    std::unique_lock lock(mutex);
    changed.wait_for(lock, limit, [&] {
      size_t n = 0;
      for (const Event& event : events) n += keepAlives || event.name != "keep-alive";
      return n >= count || ended;
    });
  }
  std::vector<Event> out = Events(keepAlives);
  EXPECT_GE(out.size(), count) << "fewer events came than expected";
  return out;
}

long EventReader::Status() {
  std::lock_guard lock(mutex);
  return status;
}

std::string EventReader::ContentType() {
  std::lock_guard lock(mutex);
  return contentType;
}

std::string EventReader::ContentEncoding() {
  std::lock_guard lock(mutex);
  return contentEncoding;
}

bool EventReader::Ended() {
  std::lock_guard lock(mutex);
  return ended;
}

TestServer::TestServer(const std::string& file, const std::function<void(dbserver::ServerOptions&)>& tweak) {
  dbserver::ServerOptions options;
  options.dataFile = file;
  options.http.port = 0;
  options.http.threads = 2;
  options.quotas = {.claimsPerMinute = 0, .recordsPerAddress = 0};  // many players on one address here
  options.keepAlive = std::chrono::milliseconds(30000);
  if (tweak) tweak(options);
  server = std::make_unique<dbserver::LocalServer>(options);
}

ServerProcess::ServerProcess(const std::vector<std::string>& arguments, const std::string& logFile) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  std::vector<std::string> all = {BALLGAME_SERVER_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `all`, so that vector must stay unchanged until the
  // spawn is done.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe's own descriptors close on exec, but the duplicate made as stdout does not inherit
  // that flag and stays open in the child.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write end so that a child that dies early shows as end of file below,
  // not as a wait for the full deadline.
  close(out[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
    pid = -1;
    close(out[0]);
    return;
  }
  // A sanitized build takes a while to start.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char c;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    if (read(out[0], &c, 1) != 1 || c == '\n') break;
    firstLine += c;
  }
  close(out[0]);
  const size_t colon = firstLine.rfind(':');
  if (firstLine.rfind("listening on ", 0) == 0 && colon != std::string::npos)
    port = static_cast<uint16_t>(std::stoi(firstLine.substr(colon + 1)));
}

ServerProcess::~ServerProcess() {
  if (pid > 0) {
    // SIGKILL cannot be caught or ignored, so the wait that follows ends and reaps the child.
    kill(pid, SIGKILL);
    Wait();
  }
}

void ServerProcess::Signal(int signal) {
  // The guard matters because kill with -1 would signal every process the user may reach.
  if (pid > 0) kill(pid, signal);
}

int ServerProcess::Wait() {
  int status = 0;
  // Forgetting the pid after it is reaped keeps later calls from hitting a new process with the
  // same number. A second Wait returns 0, which looks the same as a normal exit with code 0.
  if (pid > 0 && waitpid(pid, &status, 0) == pid) pid = -1;
  return status;
}

}  // namespace dbserver_test
