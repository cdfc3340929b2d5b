/*
 * Turns the raw bytes of an event stream into StreamEvents for one sink. Feed pushes bytes into
 * the parser, which calls back OnData with pieces of an event's data and OnEvent with its name;
 * the scanner gathers the data in between. Once ended_ is set, Feed refuses further bytes.
 */
#include "platform/net/StreamReader.h"

#include <utility>

namespace engine::net {

StreamReader::StreamReader(Sink sink, EventStreamParser::Limits limits)
    : sink_(std::move(sink)), parser_(*this, limits), scanner_(std::make_unique<EventDataScanner>()) {}

bool StreamReader::Feed(std::string_view bytes) {
  if (ended_) return false;
  // With ended_ already set, OnEvent stopped the stream itself and the sink has had its last
  // event. Only a failure of the parser's own, such as a broken limit, is still to be told.
  if (!parser_.Feed(bytes) && !ended_) {
    ended_ = true;
    if (!parser_.Error().empty()) {
      StreamEvent event;
      event.type = StreamEvent::Type::Unreadable;
      event.error = parser_.Error();
      sink_(std::move(event));
    }
  }
  return !ended_;
}

void StreamReader::OnData(std::string_view piece) { scanner_->Feed(piece); }

bool StreamReader::OnEvent(std::string_view name) {
  // Swapped before the name is looked at, so that the data of a skipped event cannot run into the
  // next one.
  std::unique_ptr<EventDataScanner> scanner = std::exchange(scanner_, std::make_unique<EventDataScanner>());
  StreamEvent event;
  if (name == "put" || name == "patch") {
    std::string error;
    auto write = scanner->Finish(name == "put" ? StreamWrite::Kind::Put : StreamWrite::Kind::Patch, &error);
    scanner.reset();
    if (write) {
      event.type = StreamEvent::Type::Write;
      event.write = std::move(*write);
    } else {
      event.type = StreamEvent::Type::Unreadable;
      event.error = "a " + std::string(name) + " event cannot be read: " + error;
    }
  } else if (name == "keep-alive") {
    event.type = StreamEvent::Type::KeepAlive;
  } else if (name == "cancel") {
    event.type = StreamEvent::Type::Cancel;
  } else if (name == "auth_revoked") {
    event.type = StreamEvent::Type::AuthRevoked;
  } else {
    return true;  // not one of the database's events
  }
  const bool last = event.type == StreamEvent::Type::Cancel || event.type == StreamEvent::Type::AuthRevoked ||
                    event.type == StreamEvent::Type::Unreadable;
  const bool goOn = sink_(std::move(event)) && !last;
  if (!goOn) ended_ = true;
  return goOn;
}

}  // namespace engine::net
