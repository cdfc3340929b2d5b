#pragma once
// What the leaderboard needs of a player's record (name, avatar, the category values), read
// quickly from its JSON text. Only a plain record is read this way: anything the full reader
// of the record would treat specially (a field of the wrong type, a repeated key, escapes
// written as \u, deep nesting, text that is not JSON) gives nullopt, and the caller reads the
// record the full way, so both ways always agree.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct RecordNumbers {
  std::string name;
  std::string logo;
  // Opened levels, stars, then the best scores of "clasic", "survive", "gravity", "forever"
  // and "h100".
  std::array<int32_t, 7> values{};
};

class RecordNumbersReader {
 public:
  RecordNumbersReader();
  ~RecordNumbersReader();
  std::optional<RecordNumbers> Read(std::string_view json);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};
