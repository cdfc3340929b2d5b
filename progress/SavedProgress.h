#pragma once
// The player's record. Its JSON text is both the device store's "Save" entry and the player's
// document in the online database, so the field order below is the key order of a file format.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "board/Game.h"
#include "platform/render/Sprite.h"
#include "platform/services/Json.h"
#include "progress/SerializedDictionary.h"

class SavedProgress {
 public:
  std::string name;
  std::string userAvatarName;  // sprite name under "Avatars/png/"
  std::string userBallName;    // sprite name under "Icons/png/"
  int32_t stars = 0;
  int32_t crystals = 0;
  std::string jsonDate;  // "dd.MM.yyyy"; empty until a date is set
  int32_t giftDay = 0;
  int32_t userKey = 0;
  SerializableLevelDictionary mainGames;
  SerializableBallSkinDictionary ballSkins;
  int32_t mainOpenedGamesCount = 1;
  // Null until a game is stored; an empty slot is written as a default game and reads back as one.
  std::shared_ptr<Game> survive;
  std::shared_ptr<Game> h100;
  std::shared_ptr<Game> gravity;
  std::shared_ptr<Game> forever;
  std::shared_ptr<Game> clasic;
  bool isMute = false;
  bool themeIsDark = false;
  int32_t damageAllBooster = 0;
  int32_t addBallsBooster = 0;
  int32_t deleteLineBooster = 0;
  int32_t balls = 20;

  // Not persisted.
  engine::SpritePtr userAvatar;
  engine::SpritePtr userBall;

  // The compact text. Runs the maps' before-writing hooks, hence not const.
  std::string ToJson();
  engine::Json ToJsonValue();

  // Starts from the defaults and takes every key that is present with the right type; a key of
  // the wrong type keeps its default and is logged by name, unknown keys are ignored. Nested
  // games get no block map or item list. Fails only when the text is not a JSON object at all
  // (or nests deeper than engine::kMaxJsonDepth): nullopt, with the reason in `error`.
  // `damagedParts` counts, with a logged error each, what of a readable record the next save
  // would not write back as it was read: fields of the wrong type (they keep their default),
  // maps whose lists differ in length or repeat a key, members that occur twice in one object.
  static std::optional<SavedProgress> FromJson(const std::string& text, std::string* error = nullptr,
                                               int* damagedParts = nullptr);
  static std::optional<SavedProgress> FromJsonValue(const engine::Json& value, std::string* error = nullptr,
                                                    int* damagedParts = nullptr);
};
