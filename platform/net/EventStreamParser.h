#pragma once
// The framing of a server-sent event stream (text/event-stream): lines of "field: value" ended
// by "\n", "\r\n" or "\r", an event ended by an empty line. Bytes come in chunks cut anywhere.
// An event's data is handed on as it arrives, so that a large event is never held whole here;
// every other line is held, up to a bound.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine::net {

class EventStreamParser {
 public:
  struct Limits {
    size_t maxLineBytes = 4096;                // a line that is not a data line
    size_t maxEventBytes = size_t{256} << 20;  // one event's data, its lines joined
  };

  class Handler {
   public:
    virtual ~Handler() = default;
    // The next piece of the current event's data: its data lines joined by "\n", as they come.
    virtual void OnData(std::string_view piece) = 0;
    // The event whose data came before is complete. `name` is its "event" field ("message"
    // without one). False stops the stream.
    virtual bool OnEvent(std::string_view name) = 0;
  };

  EventStreamParser(Handler& handler, Limits limits);

  // False once the stream broke a limit (Error() says which) or the handler stopped it; nothing
  // is read after that. An event not yet ended by an empty line is not an event.
  bool Feed(std::string_view bytes);
  bool Stopped() const { return stopped_; }
  const std::string& Error() const { return error_; }

 private:
  enum class State : unsigned char { LineStart, Field, DataStart, Data, ValueStart, Value, Comment };

  const char* Step(const char* p, const char* end);
  void EndLine();
  bool CountLine(size_t bytes);
  bool DataLine();
  void Fail(std::string why);

  Handler& handler_;
  Limits limits_;
  State state_ = State::LineStart;
  bool afterCr_ = false;     // a "\n" right after a "\r" ends no second line
  size_t bomSeen_ = 0;       // bytes of a byte-order mark at the stream's start; 3: past it
  size_t lineBytes_ = 0;
  std::string field_;
  std::string value_;
  std::string name_;
  size_t dataLines_ = 0;
  size_t eventBytes_ = 0;
  bool stopped_ = false;
  std::string error_;
};

}  // namespace engine::net
