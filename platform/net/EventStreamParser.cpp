#include "platform/net/EventStreamParser.h"

#include <cstring>
#include <utility>

namespace engine::net {
namespace {

// The first "\n" or "\r" at or after `p`, or `end`.
const char* FindLineEnd(const char* p, const char* end) {
  const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
  const char* stop = lf ? static_cast<const char*>(lf) : end;
  const void* cr = std::memchr(p, '\r', static_cast<size_t>(stop - p));
  return cr ? static_cast<const char*>(cr) : stop;
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

}  // namespace

EventStreamParser::EventStreamParser(Handler& handler, Limits limits) : handler_(handler), limits_(limits) {}

bool EventStreamParser::Feed(std::string_view bytes) {
  const char* p = bytes.data();
  const char* end = p + bytes.size();
  // The stream may open with a byte-order mark, which is no part of its first line.
  static constexpr char kMark[] = "\xEF\xBB\xBF";
  while (bomSeen_ < 3 && p < end && !stopped_) {
    if (*p == kMark[bomSeen_]) {
      ++bomSeen_;
      ++p;
      continue;
    }
    const size_t taken = bomSeen_;
    bomSeen_ = 3;
    for (const char* q = kMark; q < kMark + taken && !stopped_;) q = Step(q, kMark + taken);
  }
  while (p < end && !stopped_) p = Step(p, end);
  return !stopped_;
}

const char* EventStreamParser::Step(const char* p, const char* end) {
  if (afterCr_) {
    afterCr_ = false;
    if (*p == '\n') return p + 1;
  }
  auto endLine = [this](const char* at) {
    afterCr_ = *at == '\r';
    EndLine();
    return at + 1;
  };
  switch (state_) {
    case State::LineStart:
      if (IsLineEnd(*p)) return endLine(p);
      if (*p == ':') {
        state_ = State::Comment;
        return CountLine(1) ? p + 1 : end;
      }
      state_ = State::Field;
      return p;
    case State::Field: {
      const char* stop = p;
      while (stop < end && *stop != ':' && !IsLineEnd(*stop)) ++stop;
      if (!CountLine(static_cast<size_t>(stop - p))) return end;
      field_.append(p, stop);
      if (stop == end) return end;
      if (IsLineEnd(*stop)) return endLine(stop);
      if (field_ == "data") {
        if (!DataLine()) return end;
        state_ = State::DataStart;
      } else {
        state_ = State::ValueStart;
        value_.clear();
      }
      return CountLine(1) ? stop + 1 : end;
    }
    case State::DataStart:
    case State::ValueStart: {
      // One space after the colon is no part of the value.
      const bool data = state_ == State::DataStart;
      state_ = data ? State::Data : State::Value;
      if (*p != ' ') return p;
      return data || CountLine(1) ? p + 1 : end;
    }
    case State::Data: {
      const char* stop = FindLineEnd(p, end);
      const size_t n = static_cast<size_t>(stop - p);
      if (n > limits_.maxEventBytes - eventBytes_) {
        Fail("an event of the stream holds more than " + std::to_string(limits_.maxEventBytes) + " bytes");
        return end;
      }
      eventBytes_ += n;
      if (n) handler_.OnData({p, n});
      return stop == end ? end : endLine(stop);
    }
    case State::Value:
    case State::Comment: {
      const char* stop = FindLineEnd(p, end);
      if (!CountLine(static_cast<size_t>(stop - p))) return end;
      if (state_ == State::Value) value_.append(p, stop);
      return stop == end ? end : endLine(stop);
    }
  }
  return end;
}

void EventStreamParser::EndLine() {
  switch (state_) {
    case State::LineStart:
      // An empty line ends the event; one without data is no event.
      if (dataLines_ > 0 && !handler_.OnEvent(name_.empty() ? std::string_view("message") : name_)) stopped_ = true;
      name_.clear();
      dataLines_ = 0;
      eventBytes_ = 0;
      break;
    case State::Field:
      if (field_ == "data")
        DataLine();
      else if (field_ == "event")
        name_.clear();
      break;
    case State::ValueStart:
    case State::Value:
      if (field_ == "event") name_ = std::move(value_);
      break;
    default:
      break;
  }
  state_ = State::LineStart;
  lineBytes_ = 0;
  field_.clear();
}

bool EventStreamParser::CountLine(size_t bytes) {
  lineBytes_ += bytes;
  if (lineBytes_ <= limits_.maxLineBytes) return true;
  Fail("a line of the stream is longer than " + std::to_string(limits_.maxLineBytes) + " bytes");
  return false;
}

bool EventStreamParser::DataLine() {
  if (dataLines_++ == 0) return true;
  if (eventBytes_ >= limits_.maxEventBytes) {
    Fail("an event of the stream holds more than " + std::to_string(limits_.maxEventBytes) + " bytes");
    return false;
  }
  ++eventBytes_;
  handler_.OnData("\n");
  return true;
}

void EventStreamParser::Fail(std::string why) {
  stopped_ = true;
  error_ = std::move(why);
}

}  // namespace engine::net
