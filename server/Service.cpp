#include "server/Service.h"

#include <algorithm>
#include <future>
#include <nlohmann/json.hpp>

#include "server/Hashing.h"
#include "server/Target.h"

namespace dbserver {
namespace {

enum class Method { Get, Put, Patch, Delete, Other };

Method MethodOf(const std::string& name) {
  // HEAD is a read whose body the HTTP library leaves out.
  if (name == "GET" || name == "HEAD") return Method::Get;
  if (name == "PUT") return Method::Put;
  if (name == "PATCH") return Method::Patch;
  if (name == "DELETE") return Method::Delete;
  return Method::Other;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The headers the protocol reads, each at most once.
struct Headers {
  std::optional<std::string> ifMatch;
  std::optional<std::string> ownerSecret;
  bool wantEtag = false;
  bool wantStream = false;
};

std::optional<Response> ReadHeaders(const std::vector<Header>& headers, Headers& out) {
  bool seenIfMatch = false, seenEtag = false;
  for (const Header& header : headers) {
    const std::string_view value = Trimmed(header.value);
    if (SameLetters(header.name, "if-match")) {
      if (seenIfMatch) return ErrorResponse(400, "bad header: if-match is given twice");
      seenIfMatch = true;
      // An ETag may come back quoted, as HTTP writes them.
      std::string_view etag = value;
      if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') etag = etag.substr(1, etag.size() - 2);
      out.ifMatch = std::string(etag);
    } else if (SameLetters(header.name, "X-Firebase-ETag")) {
      if (seenEtag) return ErrorResponse(400, "bad header: X-Firebase-ETag is given twice");
      seenEtag = true;
      if (SameLetters(value, "true")) out.wantEtag = true;
      else if (!SameLetters(value, "false")) return ErrorResponse(400, "bad header: X-Firebase-ETag is true or false");
    } else if (SameLetters(header.name, "X-Owner-Secret")) {
      if (out.ownerSecret) return ErrorResponse(400, "bad header: X-Owner-Secret is given twice");
      out.ownerSecret = std::string(value);
    } else if (SameLetters(header.name, "Accept")) {
      std::string lower(value);
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lower.find("text/event-stream") != std::string::npos) out.wantStream = true;
    }
  }
  return std::nullopt;
}

bool IsRootKey(std::string_view key) {
  const auto number = IntegerKey(key);
  return number && *number >= 0;
}

std::string Pretty(const std::string& text) {
  // Ordered on reading back, so the keys keep the database's order.
  return nlohmann::ordered_json::parse(text).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Response JsonResponse(int status, std::string text, Print print) {
  Response response;
  response.status = status;
  if (print == Print::Silent) {
    response.status = 204;
  } else {
    response.body = print == Print::Pretty ? Pretty(text) : std::move(text);
  }
  return response;
}

Response Answer(WriteResult result, Print print) {
  using Outcome = WriteResult::Outcome;
  switch (result.outcome) {
    case Outcome::Done: {
      Response response = JsonResponse(200, std::move(result.body), print);
      if (!result.etag.empty()) response.headers.push_back({"ETag", result.etag});
      if (!result.secret.empty()) response.headers.push_back({"X-Owner-Secret", result.secret});
      return response;
    }
    case Outcome::PreconditionFailed: {
      Response response = JsonResponse(412, std::move(result.body), print == Print::Pretty ? print : Print::Normal);
      response.headers.push_back({"ETag", result.etag});
      return response;
    }
    case Outcome::Denied:
      return ErrorResponse(401, "Permission denied: this child has an owner; send its secret in X-Owner-Secret");
    case Outcome::Refused:
      return ErrorResponse(result.status, result.body);
    case Outcome::Stopping:
      return ErrorResponse(503, "the server is stopping");
    case Outcome::Failed:
      break;
  }
  return ErrorResponse(500, "the write could not be stored");
}

}  // namespace

Response ErrorResponse(int status, const std::string& message) {
  Response response;
  response.status = status;
  response.body = "{\"error\":" + Quote(message) + "}";
  return response;
}

Subscription::Subscription(Service& service, Path path, std::string client, std::shared_ptr<EventStream> stream)
    : service(service), path(std::move(path)), client(std::move(client)), stream(std::move(stream)) {}

Subscription::~Subscription() {
  stream->Close();
  service.Released(path, client, stream.get());
}

Service::Service(Database& database, Limits limits) : database(database), limits(limits) {}

void Service::Stop() {
  std::lock_guard lock(mutex);
  stopping = true;
}

size_t Service::OpenStreams() const {
  std::lock_guard lock(mutex);
  size_t count = 0;
  for (const auto& [client, streams] : streamsByClient) count += streams;
  return count;
}

void Service::Released(const Path& path, const std::string& client, const EventStream* stream) {
  database.Unlisten(path, stream);
  std::lock_guard lock(mutex);
  if (const auto it = streamsByClient.find(client); it != streamsByClient.end() && --it->second == 0)
    streamsByClient.erase(it);
}

Response Service::OpenStream(const Path& path, const std::string& client, const std::optional<Query>& query) {
  {
    std::lock_guard lock(mutex);
    if (stopping) return ErrorResponse(503, "the server is stopping");
    size_t& open = streamsByClient[client];
    if (open >= limits.streamsPerClient) {
      if (open == 0) streamsByClient.erase(client);
      return ErrorResponse(429, "too many streams from one address (at most " +
                                    std::to_string(limits.streamsPerClient) + ")");
    }
    ++open;
  }
  auto stream = std::make_shared<EventStream>(limits.streamBuffer);
  Response response;
  response.contentType = "text/event-stream";
  response.headers.push_back({"Cache-Control", "no-cache"});
  response.stream = std::make_shared<Subscription>(*this, path, client, stream);
  if (query) database.ListenQuery(path, *query, stream);
  else database.Listen(path, stream);
  return response;
}

void Service::Handle(Request request, std::function<void(Response)> done) {
  const Method method = MethodOf(request.method);
  if (method == Method::Other)
    return done(ErrorResponse(404, "not found: the methods are GET, HEAD, PUT, PATCH and DELETE"));
  Target target;
  if (const auto error = ParseTarget(request.target, target)) return done(ErrorResponse(error->status, error->message));
  if (request.body.size() > limits.bodyBytes)
    return done(ErrorResponse(413, "the body is larger than " + std::to_string(limits.bodyBytes) + " bytes"));
  Headers headers;
  if (auto error = ReadHeaders(request.headers, headers)) return done(std::move(*error));

  std::optional<Query> query;
  if (auto error = ReadQuery(target.query, query)) return done(ErrorResponse(error->status, error->message));
  if (query && method != Method::Get) return done(ErrorResponse(400, "bad query: orderBy and its parameters apply to reads"));
  if (query && target.shallow) return done(ErrorResponse(400, "bad query: shallow cannot be given with orderBy"));
  if (query)
    if (auto refused = database.QueryRefusal(target.path, *query)) return done(ErrorResponse(400, *refused));

  if (method == Method::Get) {
    if (headers.ifMatch) return done(ErrorResponse(400, "bad header: if-match applies to PUT, PATCH and DELETE"));
    if (headers.wantStream && request.method != "HEAD") {
      if (target.shallow || target.print != Print::Normal)
        return done(ErrorResponse(400, "bad query: a stream takes neither shallow nor print"));
      return done(OpenStream(target.path, request.client, query));
    }
    if (!query && target.print == Print::Normal && !headers.wantEtag) {
      Response response;
      response.pieces = target.shallow ? database.ReadShallowBody(target.path) : database.ReadBody(target.path);
      return done(std::move(response));
    }
    std::string text = query          ? database.ReadQuery(target.path, *query)
                       : target.shallow ? database.ReadShallow(target.path)
                                        : database.Read(target.path);
    std::string etag;
    if (headers.wantEtag) etag = EtagOf(target.shallow && !query ? database.Read(target.path) : text);
    Response response = JsonResponse(200, std::move(text), target.print);
    if (headers.wantEtag) response.headers.push_back({"ETag", etag});
    return done(std::move(response));
  }

  if (target.shallow) return done(ErrorResponse(400, "bad query: shallow applies to reads"));
  if (target.path.empty())
    return done(ErrorResponse(400, "bad path: the root cannot be written; write /<key>.json or below it"));
  if (!IsRootKey(target.path.front()))
    return done(ErrorResponse(400, "bad path: the children of the root have decimal keys (0, 1, 2, ...)"));

  Write write;
  write.path = std::move(target.path);
  write.ifMatch = std::move(headers.ifMatch);
  if (headers.ownerSecret && target.auth && *headers.ownerSecret != *target.auth)
    return done(ErrorResponse(400, "bad request: X-Owner-Secret and the auth parameter differ"));
  write.auth = headers.ownerSecret ? std::move(headers.ownerSecret) : std::move(target.auth);
  if (write.auth && write.auth->empty()) write.auth.reset();  // "?auth=" brings no secret

  write.wantEtag = headers.wantEtag;
  write.client = request.client;
  try {
    switch (method) {
      case Method::Put: {
        write.kind = Write::Kind::Put;
        write.value = Normalize(ParseText(request.body, kMaxDepth + 1), write.path.size());
        if (write.path.size() == 1 && !write.value.is_null() && !write.value.is_object())
          return done(ErrorResponse(400, "bad value: a child of the root holds an object"));
        // Here, on one of many threads, rather than on the one that commits.
        if (write.path.size() == 1 && !write.value.is_null()) {
          write.text = std::make_shared<const std::string>(Render(write.value));
          write.value = Value();
        }
        break;
      }
      case Method::Patch: {
        write.kind = Write::Kind::Patch;
        const Value body = ParseText(request.body, kMaxDepth + 1);
        if (!body.is_object()) return done(ErrorResponse(400, "bad value: PATCH takes an object of the members to write"));
        write.value = Value::object();
        for (const auto& [name, member] : body.get_ref<const Value::object_t&>()) {
          if (const std::string problem = KeyProblem(name); !problem.empty())
            return done(ErrorResponse(400, "bad value: bad member name " + Quote(name) + ": " + problem));
          write.value[name] = Normalize(member, write.path.size() + 1);
        }
        break;
      }
      default:
        write.kind = Write::Kind::Delete;
        break;
    }
  } catch (const BadValue& e) {
    return done(ErrorResponse(400, std::string("bad value: ") + e.what()));
  }
  const Print print = target.print;
  database.Submit(std::move(write), [done = std::move(done), print](WriteResult result) {
    done(Answer(std::move(result), print));
  });
}

Response Service::HandleAndWait(Request request) {
  std::promise<Response> answered;
  auto future = answered.get_future();
  Handle(std::move(request), [&answered](Response response) { answered.set_value(std::move(response)); });
  return future.get();
}

}  // namespace dbserver
