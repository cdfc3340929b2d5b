#include "gameplay/EndlessGameState.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/core/Random.h"

namespace {

using nlohmann::json;

constexpr const char* kBlockKinds[] = {"s", "t", "T", "h"};
constexpr const char* kItemKinds[] = {"b", "l", "d"};

bool IsOneOf(const std::string& kind, const auto& kinds) {
  for (const char* k : kinds)
    if (kind == k) return true;
  return false;
}

// A refusal names the field, so the log line says what was wrong.
[[noreturn]] void Refuse(const std::string& why) { throw std::runtime_error(why); }

const json& Field(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) Refuse(std::string("no \"") + name + "\"");
  return *it;
}

int32_t Count(const json& object, const char* name, int32_t least) {
  const json& value = Field(object, name);
  if (!value.is_number_integer()) Refuse(std::string("\"") + name + "\" is not a whole number");
  const auto n = value.get<int64_t>();
  if (n < least || n > std::numeric_limits<int32_t>::max())
    Refuse(std::string("\"") + name + "\" is " + std::to_string(n) + ", out of range");
  return static_cast<int32_t>(n);
}

float Number(const json& value, const std::string& name, float least, float most) {
  if (!value.is_number()) Refuse("\"" + name + "\" is not a number");
  const double n = value.get<double>();
  if (!std::isfinite(n) || n < least || n > most) Refuse("\"" + name + "\" is " + value.dump() + ", out of range");
  return static_cast<float>(n);
}

// Positions far past any board are refused here; the board's own edges are checked where the
// board is known.
engine::Vector3 Point(const json& value, const std::string& name, float least, float most) {
  if (!value.is_array() || value.size() != 3) Refuse("\"" + name + "\" is not three numbers");
  return {Number(value[0], name, least, most), Number(value[1], name, least, most), Number(value[2], name, least, most)};
}

json Array(engine::Vector3 v) { return json::array({v.x, v.y, v.z}); }

constexpr float kFar = 1000;

}  // namespace

std::string EndlessGameState::ModeName(GameTypes mode) {
  return mode == GameTypes::Classic ? "Classic" : mode == GameTypes::Survive ? "Survive" : "";
}

std::string EndlessGameState::ToJson() const {
  json pieceList = json::array();
  for (const Piece& p : pieces)
    pieceList.push_back({{"kind", p.kind}, {"health", p.health}, {"position", Array(p.position)}, {"scale", Array(p.scale)}});
  const json state = {{"format", kFormat},      {"mode", ModeName(mode)},         {"score", score},
                      {"turn", turn},           {"seconds", seconds},             {"extraBalls", extraBalls},
                      {"launcher", Array(launcher)}, {"nextSpawn", nextSpawn},   {"pieces", pieceList},
                      {"random", random}};
  return state.dump();
}

std::optional<EndlessGameState> EndlessGameState::FromJson(const std::string& text, std::string* reason) {
  try {
    const json state = json::parse(text);
    if (!state.is_object()) Refuse("not a JSON object");
    const int32_t format = Count(state, "format", 1);
    if (format > kFormat) Refuse("written in a newer format (" + std::to_string(format) + ")");
    EndlessGameState s;
    const json& mode = Field(state, "mode");
    if (mode == "Classic") s.mode = GameTypes::Classic;
    else if (mode == "Survive") s.mode = GameTypes::Survive;
    else Refuse("an unknown mode " + mode.dump());
    s.score = Count(state, "score", 0);
    s.turn = Count(state, "turn", 1);
    s.seconds = Number(Field(state, "seconds"), "seconds", 0, std::numeric_limits<float>::max());
    s.extraBalls = Count(state, "extraBalls", 0);
    s.launcher = Point(Field(state, "launcher"), "launcher", -kFar, kFar);
    s.nextSpawn = Number(Field(state, "nextSpawn"), "nextSpawn", 0, 60);
    const json& pieces = Field(state, "pieces");
    if (!pieces.is_array()) Refuse("\"pieces\" is not a list");
    for (const json& p : pieces) {
      if (!p.is_object()) Refuse("a piece is not an object");
      const json& kind = Field(p, "kind");
      Piece piece;
      piece.kind = kind.is_string() ? kind.get<std::string>() : "";
      const bool block = IsOneOf(piece.kind, kBlockKinds);
      if (!block && !IsOneOf(piece.kind, kItemKinds)) Refuse("a piece of an unknown kind " + kind.dump());
      piece.health = Count(p, "health", block ? 1 : 0);
      piece.position = Point(Field(p, "position"), "position", -kFar, kFar);
      piece.scale = Point(Field(p, "scale"), "scale", 0.01f, 100);
      s.pieces.push_back(std::move(piece));
    }
    const json& random = Field(state, "random");
    if (!random.is_string() || !engine::Random::IsState(random.get<std::string>()))
      Refuse("\"random\" is not a state of the random numbers");
    s.random = random.get<std::string>();
    return s;
  } catch (const std::exception& e) {
    if (reason) *reason = e.what();
    return std::nullopt;
  }
}
