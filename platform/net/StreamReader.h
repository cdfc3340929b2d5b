#pragma once
// Reads a listener's event stream: the framing, then each event by its name. Puts and patches
// come out as writes for the mirror; keep-alives as a sign of life; cancel, auth_revoked and
// anything that cannot be read end the stream.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/EventDataScanner.h"
#include "platform/net/EventStreamParser.h"
#include "platform/net/StreamWrite.h"

namespace engine::net {

struct StreamEvent {
  enum class Type { Write, KeepAlive, Cancel, AuthRevoked, Unreadable };
  Type type = Type::KeepAlive;
  StreamWrite write;  // Write
  std::string error;  // Unreadable: why
};

class StreamReader : private EventStreamParser::Handler {
 public:
  // `sink` hears every event, on the thread that feeds; false from it stops the stream.
  using Sink = std::function<bool(StreamEvent&&)>;
  StreamReader(Sink sink, EventStreamParser::Limits limits);

  // False once the stream has ended: the sink stopped it, or after Cancel, AuthRevoked or
  // Unreadable (a broken limit comes as Unreadable too). Nothing is read after that.
  bool Feed(std::string_view bytes);

 private:
  void OnData(std::string_view piece) override;
  bool OnEvent(std::string_view name) override;

  Sink sink_;
  EventStreamParser parser_;
  // Every event's data is read as a put's: the name that decides may come after the data.
  std::unique_ptr<EventDataScanner> scanner_;
  bool ended_ = false;
};

}  // namespace engine::net
