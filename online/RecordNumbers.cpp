#include "online/RecordNumbers.h"

#include <simdjson.h>

#include <limits>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Shallower than the full reader's limit: a deeper record is left to the full reader.
constexpr size_t kMaxDepth = 32;

// The slots of the values array that come from a game of the record.
constexpr std::array<std::pair<std::string_view, size_t>, 5> kGames = {
    {{"clasic", 2}, {"survive", 3}, {"gravity", 4}, {"forever", 5}, {"h100", 6}}};

// A 32-bit integer as the full reader takes it: a JSON integer within range.
bool Int32(const element& value, int32_t& out) {
  if (value.type() == element_type::INT64) {
    const int64_t i = value.get_int64().value_unsafe();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(i);
    return true;
  }
  return false;
}

bool Text(const element& value, std::string& out) {
  if (value.type() != element_type::STRING) return false;
  out = std::string(value.get_string().value_unsafe());
  return true;
}

// A game's best score; false for anything the full reader would have to judge.
bool GameRecord(const element& game, int32_t& out) {
  if (game.type() != element_type::OBJECT) return false;
  bool seen = false;
  const simdjson::dom::object fields = game.get_object().value_unsafe();
  for (auto field : fields) {
    if (field.key != "record") continue;
    if (seen || !Int32(field.value, out)) return false;
    seen = true;
  }
  return true;
}

}  // namespace

struct RecordNumbersReader::Parser {
  simdjson::dom::parser parser;
};

RecordNumbersReader::RecordNumbersReader() : parser_(std::make_unique<Parser>()) {
  if (parser_->parser.allocate(64 * 1024, kMaxDepth)) parser_.reset();
}

RecordNumbersReader::~RecordNumbersReader() = default;

std::optional<RecordNumbers> RecordNumbersReader::Read(std::string_view json) {
  if (!parser_ || json.find("\\u") != std::string_view::npos) return std::nullopt;
  element document;
  if (parser_->parser.parse(json.data(), json.size(), true).get(document)) return std::nullopt;
  if (document.type() != element_type::OBJECT) return std::nullopt;

  RecordNumbers numbers;
  numbers.values[0] = 1;  // a new record has one opened level
  // Each field the leaderboard reads may stand once: the full reader decides repeated keys.
  uint32_t seen = 0;
  auto once = [&seen](int bit) {
    const uint32_t mask = 1u << bit;
    if (seen & mask) return false;
    seen |= mask;
    return true;
  };
  const simdjson::dom::object fields = document.get_object().value_unsafe();
  for (auto field : fields) {
    const std::string_view key = field.key;
    bool ok = true;
    if (key == "name")
      ok = once(0) && Text(field.value, numbers.name);
    else if (key == "userAvatarName")
      ok = once(1) && Text(field.value, numbers.logo);
    else if (key == "mainOpenedGamesCount")
      ok = once(2) && Int32(field.value, numbers.values[0]);
    else if (key == "stars")
      ok = once(3) && Int32(field.value, numbers.values[1]);
    else
      for (size_t g = 0; g < kGames.size(); ++g)
        if (key == kGames[g].first) ok = once(4 + static_cast<int>(g)) && GameRecord(field.value, numbers.values[kGames[g].second]);
    if (!ok) return std::nullopt;
  }
  return numbers;
}
