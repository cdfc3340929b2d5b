#pragma once
// Reads the data of a put or patch event, {"path": "/...", "data": VALUE}, as it arrives in
// pieces: it checks the JSON as strictly as ParseJson does (the same depth bound, UTF-8, numbers
// that fit a double) and splits VALUE into its members on the way. A database's first event
// holds all of it; reading it while it arrives leaves little to do once its last byte is in, and
// no member is ever parsed into a tree.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/StreamWrite.h"

namespace engine::net {

class EventDataScanner {
 public:
  EventDataScanner();

  void Feed(std::string_view piece);
  // Once all the data was fed: the write, or nullopt with the reason in `error`.
  std::optional<StreamWrite> Finish(StreamWrite::Kind kind, std::string* error);

 private:
  enum class State : unsigned char {
    Value, ValueOrClose, KeyOrClose, Key, Colon, CommaOrClose, Done,
    String, Escape, Hex, LowSurrogateSlash, Utf8, Literal,
    Minus, Zero, Integer, Point, Fraction, Exponent, ExponentSign, ExponentDigits,
    Failed,
  };
  enum class Role : unsigned char { None, Path, Data, Other };

  const char* Step(const char* p, const char* end);
  const char* InString(const char* p, const char* end);
  const char* InNumber(const char* p, const char* end);
  bool BeginValue(const char* p);
  void OpenContainer(const char* p);
  void CloseContainer(const char* p);
  void BeginString(const char* p);
  void EndString(const char* p);
  bool EndNumber(const char* p);
  void ValueEnded(const char* after);
  void Take(const char* p) {
    if (capture_ && !run_) run_ = p;
  }
  void Flush(const char* upTo);
  void Fail(std::string why);

  State state_ = State::Value;
  std::vector<char> open_;  // the containers open around the current place, '{' or '['
  // While reading a string: whether it is a member name, and what a UTF-8 sequence or an escape
  // still needs.
  bool inKey_ = false;
  int pending_ = 0;
  unsigned char low_ = 0x80, high_ = 0xBF;
  unsigned hex_ = 0;
  bool highSurrogate_ = false;
  const char* literal_ = nullptr;
  std::string number_;

  // Where the bytes read go: the current member's text, a name, the path or a single value.
  std::string* capture_ = nullptr;
  const char* run_ = nullptr;  // start of the captured bytes not yet appended

  bool topIsObject_ = false;
  std::string topKey_;
  Role role_ = Role::None;
  bool sawPath_ = false, pathIsText_ = false, sawData_ = false;
  std::string pathText_;
  bool dataIsContainer_ = false;
  size_t dataDeepest_ = 0, memberDeepest_ = 0;
  std::string memberKey_;
  StreamWrite write_;
  std::string error_;
};

}  // namespace engine::net
