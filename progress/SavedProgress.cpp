/*
 * Turns a SavedProgress record into JSON text and back. Writing first refreshes each map's key and
 * value lists from its entries, then emits the persisted fields. Reading starts from a default
 * record and lets each well-typed member replace its field; the rest is logged and counted in
 * ProgressJson::damaged. That counter is static: FromJsonValue zeroes it, Read raises it and the
 * result is copied out, so two reads must not overlap. FromJson adds the parsing, and one more
 * damaged part for a repeated member name.
 */
#include "progress/SavedProgress.h"

#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

#include "platform/core/Log.h"
#include "progress/GameRecordAccess.h"

using engine::Json;

// Friend of the maps: moves their keyData/valueData lists to and from JSON.
struct ProgressJson {
  // A null game is written as a default one, in a slot as well as in a list of levels, so the text
  // holds a full object in its place.
  static Json WriteGame(const Game* game) {
    static const Game empty;
    const Game& g = game ? *game : empty;
    Json out = Json::object();
    out["isOpen"] = GameRecordAccess::IsOpen(g);
    out["finished"] = GameRecordAccess::Finished(g);
    out["type"] = static_cast<int32_t>(g.type);
    out["level"] = GameRecordAccess::Level(g);
    out["stars"] = GameRecordAccess::Stars(g);
    out["fileText"] = g.fileText;
    out["record"] = GameRecordAccess::Record(g);
    out["maxPoint"] = GameRecordAccess::MaxPoint(g);
    return out;
  }

  static Json WriteLevels(SerializableLevelDictionary& map) {
    map.OnBeforeSerialize();
    Json values = Json::array();
    for (const auto& game : map.valueData) values.push_back(WriteGame(game.get()));
    Json out = Json::object();
    out["keyData"] = map.keyData;
    out["valueData"] = std::move(values);
    return out;
  }

  static Json WriteSkins(SerializableBallSkinDictionary& map) {
    map.OnBeforeSerialize();
    Json out = Json::object();
    out["keyData"] = map.keyData;
    out["valueData"] = map.valueData;
    return out;
  }

  static inline int damaged = 0;  // parts of the text being read that could not be taken as written

  static void WrongType(const std::string& path, const char* expected) {
    ++damaged;
    engine::Log::Error("Saved progress: \"" + path + "\" is not " + expected + "; it keeps its default");
  }

  static std::string Shown(int32_t key) { return std::to_string(key); }
  // Quotes and escapes the key for the log. A key may hold broken UTF-8, on which the default
  // error handler would throw.
  static std::string Shown(const std::string& key) { return Json(key).dump(-1, ' ', false, Json::error_handler_t::replace); }

  // The next save writes the map's entries, not the lists as read: lists that do not pair up,
  // or a key that comes twice, would lose what the map cannot hold.
  template <class K, class V>
  static void CheckPairs(const SerializedDictionary<K, V>& map, const char* key) {
    // With 3 keys and 2 values the third key gets no entry, so the next save would drop it. The
    // mismatch counts as one damaged part however many elements are left over.
    if (map.keyData.size() != map.valueData.size()) {
      ++damaged;
      engine::Log::Error("Saved progress: map \"" + std::string(key) + "\" has " + std::to_string(map.keyData.size()) +
                         " key(s) and " + std::to_string(map.valueData.size()) + " value(s); only whole pairs are read");
    }
    // Set folds a repeated key into one entry, so a count below the number of pairs reveals a
    // repeat: keys 4, 7, 7 with three values give 2 entries for 3 pairs. The scan names the first
    // key seen twice; further repeats do not raise the count again.
    if (static_cast<size_t>(map.Count()) < std::min(map.keyData.size(), map.valueData.size())) {
      ++damaged;
      std::string repeated;
      std::unordered_set<K> seen;
      for (const K& k : map.keyData)
        if (!seen.insert(k).second) {
          repeated = Shown(k);
          break;
        }
      engine::Log::Error("Saved progress: map \"" + std::string(key) + "\" holds the key " + repeated +
                         " more than once; the later value is read");
    }
  }

  static bool AsValue(const Json& v, int32_t& out) {
    // The unsigned case comes first because is_number_integer is true for unsigned values too, and
    // 18446744073709551615 read as int64_t would become -1 and pass the range check below.
    // 2147483648, one above the int32_t maximum, is refused here.
    if (v.is_number_unsigned()) {
      const auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
      out = static_cast<int32_t>(u);
      return true;
    }
    if (v.is_number_integer()) {
      const auto i = v.get<int64_t>();
      if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return false;
      out = static_cast<int32_t>(i);
      return true;
    }
    // A number written with a fraction, such as 3.0, is held as floating point and is refused here
    // rather than rounded.
    return false;
  }
  static bool AsValue(const Json& v, bool& out) {
    if (!v.is_boolean()) return false;
    out = v.get<bool>();
    return true;
  }
  static bool AsValue(const Json& v, std::string& out) {
    if (!v.is_string()) return false;
    out = v.get<std::string>();
    return true;
  }
  static const char* Expected(const int32_t&) { return "a 32-bit integer"; }
  static const char* Expected(const bool&) { return "true or false"; }
  static const char* Expected(const std::string&) { return "a text"; }

  // Absent keys leave the field alone; present ones of the wrong type are logged.
  template <class T>
  static void Take(const Json& object, const char* key, T& field, const std::string& prefix) {
    auto it = object.find(key);
    if (it == object.end()) return;
    T value{};
    if (AsValue(*it, value))
      field = std::move(value);
    else
      WrongType(prefix + key, Expected(field));
  }

  // The result is never null: a value that is not an object is logged and gives a default game.
  // The path, for example mainGames.valueData[2], leads the name of each logged field.
  static std::shared_ptr<Game> ReadGame(const Json& v, const std::string& path) {
    auto game = std::make_shared<Game>();
    if (!v.is_object()) {
      WrongType(path, "a game object");
      return game;
    }
    const std::string prefix = path + ".";
    // These are stored below whether or not their keys are present, so an absent key yields false
    // or 0 and not what Game's constructor set. type and fileText keep the constructor's value
    // instead.
    bool isOpen = false, finished = false;
    int32_t level = 0, stars = 0, record = 0, maxPoint = 0;
    Take(v, "isOpen", isOpen, prefix);
    Take(v, "finished", finished, prefix);
    if (auto it = v.find("type"); it != v.end()) {
      int32_t t = 0;
      // The range is checked before the cast, so a number outside the modes never reaches
      // game->type. This relies on Main and Classic being the lowest and highest modes.
      if (AsValue(*it, t) && t >= static_cast<int32_t>(GameTypes::Main) && t <= static_cast<int32_t>(GameTypes::Classic))
        game->type = static_cast<GameTypes>(t);
      else
        WrongType(prefix + "type", "a game mode (0 to 4)");
    }
    Take(v, "level", level, prefix);
    Take(v, "stars", stars, prefix);
    Take(v, "fileText", game->fileText, prefix);
    Take(v, "record", record, prefix);
    Take(v, "maxPoint", maxPoint, prefix);
    GameRecordAccess::SetIsOpen(*game, isOpen);
    GameRecordAccess::SetFinished(*game, finished);
    GameRecordAccess::SetLevel(*game, level);
    GameRecordAccess::SetStars(*game, stars);
    GameRecordAccess::SetRecord(*game, record);
    GameRecordAccess::SetMaxPoint(*game, maxPoint);
    return game;
  }

  // An empty slot stays empty when its key is absent; a present one always holds a game.
  static void TakeGame(const Json& object, const char* key, std::shared_ptr<Game>& slot) {
    auto it = object.find(key);
    if (it == object.end()) return;
    // Checked here and not left to ReadGame, which would answer a non-object with a default game
    // and so fill a slot that has to stay as it was.
    if (!it->is_object()) {
      WrongType(key, "a game object");
      return;
    }
    slot = ReadGame(*it, key);
  }

  static void ReadInt(const Json& v, int32_t& out, const std::string& path) {
    if (!AsValue(v, out)) WrongType(path, "a 32-bit integer");
  }
  static void ReadText(const Json& v, std::string& out, const std::string& path) {
    if (!AsValue(v, out)) WrongType(path, "a text");
  }
  static void ReadGameInto(const Json& v, std::shared_ptr<Game>& out, const std::string& path) {
    out = ReadGame(v, path);
  }

  // A list element of the wrong type keeps the element's default, so keys and values stay paired.
  template <class T, class ReadOne>
  static void TakeList(const Json& object, const char* key, std::vector<T>& list, const std::string& prefix,
                       ReadOne readOne) {
    auto it = object.find(key);
    if (it == object.end()) return;
    const std::string path = prefix + key;
    if (!it->is_array()) {
      WrongType(path, "a list");
      return;
    }
    // Cleared only once the value is known to be an array. A refused element still takes its
    // place: the keys 1, "x", 3 become 1, 0, 3, so the values after it keep their own keys.
    list.clear();
    list.reserve(it->size());
    for (size_t n = 0; n < it->size(); ++n) {
      T value{};
      readOne((*it)[n], value, path + "[" + std::to_string(n) + "]");
      list.push_back(std::move(value));
    }
  }

  template <class K, class V, class ReadKey, class ReadValue>
  static void TakeMap(const Json& object, const char* key, SerializedDictionary<K, V>& map, ReadKey readKey,
                      ReadValue readValue) {
    auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_object()) {
      WrongType(key, "a map object");
      return;
    }
    const std::string prefix = std::string(key) + ".";
    TakeList(*it, "keyData", map.keyData, prefix, readKey);
    TakeList(*it, "valueData", map.valueData, prefix, readValue);
    // This builds the entries from the two lists, and CheckPairs then compares the entry count
    // with the list sizes. In the other order it would see a map still empty and report a repeated
    // key.
    map.OnAfterDeserialize();
    CheckPairs(map, key);
  }

  static SavedProgress Read(const Json& v) {
    SavedProgress p;
    Take(v, "name", p.name, "");
    Take(v, "userAvatarName", p.userAvatarName, "");
    Take(v, "userBallName", p.userBallName, "");
    Take(v, "stars", p.stars, "");
    Take(v, "crystals", p.crystals, "");
    Take(v, "jsonDate", p.jsonDate, "");
    Take(v, "giftDay", p.giftDay, "");
    Take(v, "userKey", p.userKey, "");
    TakeMap(v, "mainGames", p.mainGames, ReadInt, ReadGameInto);
    TakeMap(v, "ballSkins", p.ballSkins, ReadText, ReadText);
    Take(v, "mainOpenedGamesCount", p.mainOpenedGamesCount, "");
    TakeGame(v, "survive", p.survive);
    TakeGame(v, "h100", p.h100);
    TakeGame(v, "gravity", p.gravity);
    TakeGame(v, "forever", p.forever);
    TakeGame(v, "clasic", p.clasic);
    Take(v, "isMute", p.isMute, "");
    Take(v, "themeIsDark", p.themeIsDark, "");
    Take(v, "damageAllBooster", p.damageAllBooster, "");
    Take(v, "addBallsBooster", p.addBallsBooster, "");
    Take(v, "deleteLineBooster", p.deleteLineBooster, "");
    Take(v, "balls", p.balls, "");
    return p;
  }
};

// The keys must match those in ProgressJson::Read; a field added to only one side is lost over a
// save and load. userAvatar and userBall are left out, as their names are stored instead.
Json SavedProgress::ToJsonValue() {
  Json out = Json::object();
  out["name"] = name;
  out["userAvatarName"] = userAvatarName;
  out["userBallName"] = userBallName;
  out["stars"] = stars;
  out["crystals"] = crystals;
  out["jsonDate"] = jsonDate;
  out["giftDay"] = giftDay;
  out["userKey"] = userKey;
  out["mainGames"] = ProgressJson::WriteLevels(mainGames);
  out["ballSkins"] = ProgressJson::WriteSkins(ballSkins);
  out["mainOpenedGamesCount"] = mainOpenedGamesCount;
  out["survive"] = ProgressJson::WriteGame(survive.get());
  out["h100"] = ProgressJson::WriteGame(h100.get());
  out["gravity"] = ProgressJson::WriteGame(gravity.get());
  out["forever"] = ProgressJson::WriteGame(forever.get());
  out["clasic"] = ProgressJson::WriteGame(clasic.get());
  out["isMute"] = isMute;
  out["themeIsDark"] = themeIsDark;
  out["damageAllBooster"] = damageAllBooster;
  out["addBallsBooster"] = addBallsBooster;
  out["deleteLineBooster"] = deleteLineBooster;
  out["balls"] = balls;
  return out;
}

std::string SavedProgress::ToJson() {
  // Texts typed by the player or read from level files may hold broken UTF-8; a save must
  // never fail over it, so such bytes are written as U+FFFD.
  return ToJsonValue().dump(-1, ' ', false, Json::error_handler_t::replace);
}

// On failure only error is written and damagedParts is left alone; on success it is the other way
// round. A caller that tests the count regardless has to initialise it.
std::optional<SavedProgress> SavedProgress::FromJsonValue(const Json& value, std::string* error, int* damagedParts) {
  if (!value.is_object()) {
    if (error) *error = std::string("the text is JSON but not an object (") + value.type_name() + ")";
    return std::nullopt;
  }
  ProgressJson::damaged = 0;
  SavedProgress record = ProgressJson::Read(value);
  if (damagedParts) *damagedParts = ProgressJson::damaged;
  return record;
}

std::optional<SavedProgress> SavedProgress::FromJson(const std::string& text, std::string* error, int* damagedParts) {
  std::string parseError;
  std::optional<std::string> repeatedKey;
  auto value = engine::ParseJson(text, &parseError, engine::kMaxJsonDepth, &repeatedKey);
  if (!value) {
    if (error) *error = "the text is not JSON: " + parseError;
    return std::nullopt;
  }
  auto record = FromJsonValue(*value, error, damagedParts);
  // The parser keeps the later of two members of one name; the earlier value would be lost.
  if (record && repeatedKey) {
    engine::Log::Error("Saved progress: the key " + ProgressJson::Shown(*repeatedKey) +
                       " occurs twice in one object; its later value is read");
    // FromJsonValue assigns this count, so the increment has to come after it.
    if (damagedParts) ++*damagedParts;
  }
  return record;
}
