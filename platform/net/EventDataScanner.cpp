#include "platform/net/EventDataScanner.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>

#include "platform/services/Json.h"

namespace engine::net {
namespace {

// Bytes that end a run of plain string content.
struct StringStops {
  bool stop[256] = {};
  constexpr StringStops() {
    for (int c = 0; c < 256; ++c) stop[c] = c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
  }
};
constexpr StringStops kStops;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name as its text was sent, between its quotes and already checked, with its escapes undone.
std::string Unescaped(std::string raw) {
  if (raw.find('\\') == std::string::npos) return raw;
  try {
    return Json::parse("\"" + raw + "\"").get<std::string>();
  } catch (const std::exception&) {
    return raw;
  }
}

// ParseJson refuses a number beyond a double's range but reads one too small for it as zero. Out
// of range, the place of the first significant digit tells the two apart.
bool FitsADouble(std::string_view text) {
  double value;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc::result_out_of_range) return true;
  size_t i = text[0] == '-' ? 1 : 0;
  int64_t place = 0;
  while (i < text.size() && text[i] == '0') ++i;
  const size_t firstDigit = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  place = static_cast<int64_t>(i - firstDigit);
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (place == 0) {
      const size_t zerosFrom = i;
      while (i < text.size() && text[i] == '0') ++i;
      place = -static_cast<int64_t>(i - zerosFrom);
    }
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    for (; i < text.size(); ++i) exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), int64_t{1} << 40);
    if (negative) exponent = -exponent;
  }
  return place + exponent <= 0;
}

}  // namespace

EventDataScanner::EventDataScanner() { open_.reserve(8); }

void EventDataScanner::Feed(std::string_view piece) {
  if (state_ == State::Failed) return;
  const char* p = piece.data();
  const char* end = p + piece.size();
  run_ = capture_ ? p : nullptr;
  while (p < end && state_ != State::Failed) p = Step(p, end);
  Flush(end);
}

void EventDataScanner::Flush(const char* upTo) {
  if (capture_ && run_) capture_->append(run_, upTo);
  run_ = nullptr;
}

void EventDataScanner::Fail(std::string why) {
  state_ = State::Failed;
  error_ = std::move(why);
  capture_ = nullptr;
  run_ = nullptr;
}

const char* EventDataScanner::Step(const char* p, const char* end) {
  const char c = *p;
  switch (state_) {
    case State::String:
      return InString(p, end);
    case State::Minus:
    case State::Zero:
    case State::Integer:
    case State::Point:
    case State::Fraction:
    case State::Exponent:
    case State::ExponentSign:
    case State::ExponentDigits:
      return InNumber(p, end);
    case State::Escape:
      if (c == 'u') {
        state_ = State::Hex;
        pending_ = 4;
        hex_ = 0;
      } else if (!highSurrogate_ && (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' ||
                                      c == 'r' || c == 't')) {
        state_ = State::String;
      } else {
        Fail(highSurrogate_ ? "a high surrogate escape is not followed by a low one" : "a string holds a bad escape");
      }
      return p + 1;
    case State::Hex: {
      const int digit = HexDigit(c);
      if (digit < 0) {
        Fail("a \\u escape needs four hex digits");
        return end;
      }
      hex_ = hex_ * 16 + static_cast<unsigned>(digit);
      if (--pending_ > 0) return p + 1;
      const bool high = hex_ >= 0xD800 && hex_ <= 0xDBFF, low = hex_ >= 0xDC00 && hex_ <= 0xDFFF;
      if (highSurrogate_ ? !low : low) {
        Fail("a string holds a lone surrogate escape");
        return end;
      }
      highSurrogate_ = !highSurrogate_ && high;
      state_ = highSurrogate_ ? State::LowSurrogateSlash : State::String;
      return p + 1;
    }
    case State::LowSurrogateSlash:
      // The escape after a high surrogate may only be a low one.
      if (c != '\\') {
        Fail("a high surrogate escape is not followed by a low one");
        return end;
      }
      state_ = State::Escape;
      return p + 1;
    case State::Utf8: {
      const auto u = static_cast<unsigned char>(c);
      if (u < low_ || u > high_) {
        Fail("a string is not UTF-8");
        return end;
      }
      low_ = 0x80;
      high_ = 0xBF;
      if (--pending_ == 0) state_ = State::String;
      return p + 1;
    }
    case State::Literal:
      if (c != *literal_) {
        Fail("not a JSON value");
        return end;
      }
      if (*++literal_ == '\0') ValueEnded(p + 1);
      return p + 1;
    case State::Failed:
      return end;
    default:
      break;
  }

  if (IsSpace(c)) {
    if (run_) Flush(p);
    return p + 1;
  }
  switch (state_) {
    case State::ValueOrClose:
      if (c == ']') {
        CloseContainer(p);
        return p + 1;
      }
      [[fallthrough]];
    case State::Value:
      return BeginValue(p) ? p + 1 : end;
    case State::KeyOrClose:
      if (c == '}') {
        CloseContainer(p);
        return p + 1;
      }
      [[fallthrough]];
    case State::Key:
      if (c != '"') {
        Fail("a member name is not a string");
        return end;
      }
      inKey_ = true;
      BeginString(p);
      return p + 1;
    case State::Colon:
      if (c != ':') {
        Fail("a member name is not followed by ':'");
        return end;
      }
      Take(p);
      state_ = State::Value;
      return p + 1;
    case State::CommaOrClose: {
      const bool inObject = open_.back() == '{';
      if (c == ',') {
        Take(p);
        state_ = inObject ? State::Key : State::Value;
        return p + 1;
      }
      if (c == (inObject ? '}' : ']')) {
        CloseContainer(p);
        return p + 1;
      }
      Fail(inObject ? "members are not separated by ','" : "elements are not separated by ','");
      return end;
    }
    case State::Done:
      Fail("more follows the value");
      return end;
    default:
      return end;
  }
}

const char* EventDataScanner::InString(const char* p, const char* end) {
  while (p < end && !kStops.stop[static_cast<unsigned char>(*p)]) ++p;
  if (p == end) return end;
  const auto c = static_cast<unsigned char>(*p);
  if (c == '"') {
    EndString(p);
    return p + 1;
  }
  if (c == '\\') {
    state_ = State::Escape;
    return p + 1;
  }
  if (c < 0x20) {
    Fail("a string holds a control character");
    return end;
  }
  // The first byte of a UTF-8 sequence: how many follow and what the next may be (no overlong
  // forms, no surrogates, nothing past U+10FFFF).
  low_ = 0x80;
  high_ = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    pending_ = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    pending_ = 2;
    if (c == 0xE0) low_ = 0xA0;
    if (c == 0xED) high_ = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    pending_ = 3;
    if (c == 0xF0) low_ = 0x90;
    if (c == 0xF4) high_ = 0x8F;
  } else {
    Fail("a string is not UTF-8");
    return end;
  }
  state_ = State::Utf8;
  return p + 1;
}

const char* EventDataScanner::InNumber(const char* p, const char* end) {
  for (; p < end; ++p) {
    const char c = *p;
    const bool digit = IsDigit(c);
    switch (state_) {
      case State::Minus:
        if (!digit) {
          Fail("a number has no digits");
          return end;
        }
        state_ = c == '0' ? State::Zero : State::Integer;
        break;
      case State::Zero:
      case State::Integer:
        if (digit && state_ == State::Integer) break;
        if (c == '.') {
          state_ = State::Point;
        } else if (c == 'e' || c == 'E') {
          state_ = State::Exponent;
        } else {
          return EndNumber(p) ? p : end;
        }
        break;
      case State::Point:
        if (!digit) {
          Fail("a number has no digits after its point");
          return end;
        }
        state_ = State::Fraction;
        break;
      case State::Fraction:
        if (digit) break;
        if (c != 'e' && c != 'E') return EndNumber(p) ? p : end;
        state_ = State::Exponent;
        break;
      case State::Exponent:
        if (c == '+' || c == '-') {
          state_ = State::ExponentSign;
          break;
        }
        [[fallthrough]];
      case State::ExponentSign:
        if (!digit) {
          Fail("a number has no digits in its exponent");
          return end;
        }
        state_ = State::ExponentDigits;
        break;
      case State::ExponentDigits:
        if (!digit) return EndNumber(p) ? p : end;
        break;
      default:
        return end;
    }
    number_ += c;
  }
  return end;
}

bool EventDataScanner::EndNumber(const char* p) {
  if (!FitsADouble(number_)) {
    Fail("a number is beyond the range of a double");
    return false;
  }
  ValueEnded(p);
  return true;
}

bool EventDataScanner::BeginValue(const char* p) {
  const char c = *p;
  // Where a value stands decides where its bytes go: the path's text, the data's single value,
  // or one member of the data.
  const size_t depth = open_.size();
  if (depth == 0) {
    topIsObject_ = c == '{';
  } else if (depth == 1 && topIsObject_) {
    role_ = topKey_ == "path" ? Role::Path : topKey_ == "data" ? Role::Data : Role::Other;
    if (role_ == Role::Path) {
      pathIsText_ = c == '"';
      pathText_.clear();
      if (pathIsText_) capture_ = &pathText_;
    } else if (role_ == Role::Data) {
      dataIsContainer_ = c == '{' || c == '[';
      write_.shape = c == '{' ? StreamWrite::Shape::Object : c == '[' ? StreamWrite::Shape::Array
                                                                      : StreamWrite::Shape::Scalar;
      write_.members.clear();
      write_.memberDepths.clear();
      write_.scalar.clear();
      dataDeepest_ = 1;
      if (!dataIsContainer_) capture_ = &write_.scalar;
    }
  } else if (depth == 2 && role_ == Role::Data) {
    if (write_.shape == StreamWrite::Shape::Array) memberKey_ = std::to_string(write_.members.size());
    write_.members.push_back({std::move(memberKey_), {}});
    memberKey_.clear();
    capture_ = &write_.members.back().rawJson;
    memberDeepest_ = 2;
  }
  Take(p);

  switch (c) {
    case '{':
    case '[':
      OpenContainer(p);
      return state_ != State::Failed;
    case '"':
      inKey_ = false;
      BeginString(p);
      return true;
    case 't':
      literal_ = &"true"[1];
      state_ = State::Literal;
      return true;
    case 'f':
      literal_ = &"false"[1];
      state_ = State::Literal;
      return true;
    case 'n':
      literal_ = &"null"[1];
      state_ = State::Literal;
      return true;
    default:
      if (c == '-' || IsDigit(c)) {
        number_.assign(1, c);
        state_ = c == '-' ? State::Minus : c == '0' ? State::Zero : State::Integer;
        return true;
      }
      Fail("not a JSON value");
      return false;
  }
}

void EventDataScanner::OpenContainer(const char* p) {
  if (open_.size() >= static_cast<size_t>(kMaxJsonDepth)) {
    Fail("the data is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    return;
  }
  open_.push_back(*p);
  if (role_ == Role::Data) {
    dataDeepest_ = std::max(dataDeepest_, open_.size());
    memberDeepest_ = std::max(memberDeepest_, open_.size());
  }
  state_ = *p == '{' ? State::KeyOrClose : State::ValueOrClose;
}

void EventDataScanner::CloseContainer(const char* p) {
  Take(p);
  open_.pop_back();
  ValueEnded(p + 1);
}

void EventDataScanner::BeginString(const char* p) {
  state_ = State::String;
  if (inKey_) {
    // The names of the event's members and of the data's members are kept without their quotes.
    const size_t depth = open_.size();
    std::string* name = depth == 1 && topIsObject_ ? &topKey_ : depth == 2 && role_ == Role::Data ? &memberKey_ : nullptr;
    if (name) {
      name->clear();
      capture_ = name;
      run_ = p + 1;
      return;
    }
  }
  Take(p);
}

void EventDataScanner::EndString(const char* p) {
  if (!inKey_) {
    ValueEnded(p + 1);
    return;
  }
  const size_t depth = open_.size();
  std::string* name = depth == 1 && topIsObject_ ? &topKey_ : depth == 2 && role_ == Role::Data ? &memberKey_ : nullptr;
  if (name) {
    Flush(p);
    capture_ = nullptr;
    *name = Unescaped(std::move(*name));
  }
  state_ = State::Colon;
}

void EventDataScanner::ValueEnded(const char* after) {
  const size_t depth = open_.size();
  if (depth == 2 && role_ == Role::Data) {
    Flush(after);
    capture_ = nullptr;
    write_.memberDepths.push_back(static_cast<int>(memberDeepest_ - 2));
  } else if (depth == 1 && topIsObject_) {
    if (role_ == Role::Path) {
      sawPath_ = true;
    } else if (role_ == Role::Data) {
      sawData_ = true;
      write_.depth = dataIsContainer_ ? static_cast<int>(dataDeepest_ - 1) : 0;
    }
    if (capture_) {
      Flush(after);
      capture_ = nullptr;
    }
    role_ = Role::None;
  }
  state_ = depth == 0 ? State::Done : State::CommaOrClose;
}

std::optional<StreamWrite> EventDataScanner::Finish(StreamWrite::Kind kind, std::string* error) {
  auto refuse = [error](std::string why) -> std::optional<StreamWrite> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  const bool inNumber = state_ == State::Zero || state_ == State::Integer || state_ == State::Fraction ||
                        state_ == State::ExponentDigits;
  if (inNumber && open_.empty()) EndNumber(nullptr);
  if (state_ == State::Failed) return refuse(error_);
  if (state_ != State::Done) return refuse("the data ends inside a value");
  if (!topIsObject_) return refuse("the data is not an object");
  if (!sawPath_ || !pathIsText_) return refuse("the data names no path");
  if (!sawData_) return refuse("the data holds no value");
  write_.kind = kind;
  write_.path = pathText_.size() >= 2 ? Unescaped(pathText_.substr(1, pathText_.size() - 2)) : std::string();
  return std::move(write_);
}

}  // namespace engine::net
