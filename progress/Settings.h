#pragma once
// The static progress facade: holds the player's record, the palette, a shared scratch text
// builder and the registered play controller. Every read and change of progress goes through it;
// only LoadProggress and SaveSettings move the record between memory and the device store.
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "board/GameTypes.h"
#include "platform/core/Random.h"
#include "platform/render/Sprite.h"
#include "progress/SavedProgress.h"

namespace engine {
class KeyValueStore;
enum class StoreFault;
struct StoreRecovery;
}
class Game;
class GameColors;
class TouchScript;

// The declared values of an enumeration, ascending, for RandomEnumValue.
template <class T>
struct EnumValues;
template <>
struct EnumValues<GameTypes> {
  static constexpr std::array values{GameTypes::Main, GameTypes::OnehBalls, GameTypes::Survive, GameTypes::Gravity,
                                     GameTypes::Classic};
};

class Settings {
 public:
  Settings() = delete;

  // A calendar date and time with no time zone attached; the gift date keeps only its day.
  // Microseconds rather than the clock's nanoseconds: the first-run date, 1111, lies outside
  // what a nanosecond count can hold.
  using DateTime = std::chrono::sys_time<std::chrono::microseconds>;
  static constexpr const char* kSaveKey = "Save";
  static constexpr const char* kDamagedSaveKey = "Save.damaged";

  // The device store. Without a call here, DefaultStorePath() is opened on first use, and a
  // damaged one is recovered (KeyValueStore::OpenOrRecover). Giving a store drops the record in
  // memory: the facade is back to its state before LoadProggress.
  static void UseStore(std::shared_ptr<engine::KeyValueStore> store);

  // Reads "Save", or makes the first-run record when there is none or it is not a record at
  // all. A stored text that is not a record, or that the next save would not write back as it
  // was read, is first kept under "Save.damaged" (or the next free "Save.damaged.N"). Also
  // registers the play controller of "Background". The first-run record reaches the store with
  // the first SaveSettings.
  static void LoadProggress();
  // Writes the record under "Save", refreshes the menu's counters and passes the record to the
  // online upload. Writes nothing until LoadProggress has read the store: a save before that
  // would replace the player's stored record with a blank one.
  static void SaveSettings();

  // Why the last save could not be written; nullopt once a save has landed. A failed save is
  // tried again by the next SaveSettings or RetrySave, which writes the record alone (no
  // counters, no upload).
  static std::optional<engine::StoreFault> GetSaveProblem();
  static void RetrySave();
  // Told whenever GetSaveProblem changes.
  static void SetSaveProblemChanged(std::function<void()> changed);

  // The news of a recovered store (read at LoadProggress) until ForgetStoreRecovery, which the
  // dialog that tells the player calls; it is kept in the store, so a crash before that tells again.
  static const std::optional<engine::StoreRecovery>& GetStoreRecovery();
  static void ForgetStoreRecovery();
  // Whether LoadProggress read a whole record from the store (not a first-run or damaged one).
  static bool RecordWasLoaded();

  // Values the device keeps beside the record, never inside it (the record travels to the
  // online database). Reading a missing or unreadable value gives nullopt; a failed write is
  // logged with its key only.
  static std::optional<std::string> GetStoredValue(const std::string& key);
  static void SetStoredValue(const std::string& key, const std::string& value);
  // A value beside the record that must change together with it: it is written by the next save
  // of the record (SaveSettings, SaveRecord, RetrySave) in the same transaction, so that a crash
  // leaves both new or both as they were. Nullopt removes the key. It waits through failed saves.
  static void SetStoredValueWithRecord(const std::string& key, std::optional<std::string> value);
  // Writes the record and the values waiting for it, and nothing else (no counters, no upload):
  // the saves made while a game is played. False when it could not be written.
  static bool SaveRecord();

  // The main menu's counter refresh and the online upload of the record (which uploads only
  // once the leaderboard holds its snapshot). Empty until those parts register them.
  static void SetCountersRefresh(std::function<void()> refresh);
  static void SetProgressUpload(std::function<void()> upload);

  static SavedProgress& GetProgress();
  static const GameColors& GetColors();
  // The play controller registered at start-up; null before that.
  static TouchScript* GetTouchScript();
  static void SetTouchScript(TouchScript* controller);
  static std::ostringstream& GetStringBuilder();

  static void SetName(std::string name);
  static const std::string& GetName();
  static void SetUserKey(int32_t value);
  static int32_t GetUserKey();

  static void SetAvatar(std::string spriteName);
  static engine::SpritePtr GetAvatar();
  static void SetBall(engine::SpritePtr sprite);
  static engine::SpritePtr GetBall();
  // The skin's sprite path when it is owned.
  static std::optional<std::string> CkeckBallSkin(const std::string& ballKey);
  // Buys the skin when it is not owned and affordable, then selects it; an owned skin is
  // selected again at no cost. Always saves.
  static void AddBallSkin(const std::string& ballKey, int32_t price);

  static int32_t GetCrystals();
  // May be negative; there is no lower bound.
  static void AddCrystals(int32_t count);
  // Recounts the stars of all main games into the record.
  static int32_t GetStars();

  // "damageAll", "addBall", "deleteLine".
  static void AddGift(const std::string& gift, int32_t count);
  // "damage", "balls", "delete": takes one booster; 0 when there is none or the name is unknown.
  static int32_t UseBooster(const std::string& type);
  // "ButtonDay1" to "ButtonDay7".
  static void SetGift(const std::string& day);
  static void SetDay();
  static int32_t GetDay();
  // Keeps the later of the stored date and `newDate`.
  static void SetDate(DateTime newDate);
  // Midnight of the stored date; 01.01.1111 when none is stored or it cannot be read.
  static DateTime GetLastDate();
  // 1 January 1111: a new record's last claim, so that the first gift is open at once.
  static DateTime FirstRunDate();

  static std::shared_ptr<Game> GetMainGame(int32_t level);
  // Replaces a stored game with a higher record; otherwise adds, throwing DuplicateKeyError
  // when the level is taken.
  static void SetMainGame(std::shared_ptr<Game> incomingGame);
  // The slot of an extra mode; null for Main.
  static std::shared_ptr<Game> GetExGame(GameTypes type);
  static void SetExGame(std::shared_ptr<Game> incomingGame);
  static int32_t GetOpenedMainGames();
  static void AddOpenedMainGames();
  static void RemoveOpenedMainGames();

  static int32_t GetBallCount();
  // Only while the game has no record yet.
  static void AddBallCount(const Game& game);
  static void DelBallCount();

  static void ChangeTheme();
  static bool isDark();
  static void MuteUnmute();
  static bool isMute();

  template <class T>
  static T RandomEnumValue() {
    const auto& values = EnumValues<T>::values;
    return values[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(values.size())))];
  }

  // "dd.MM.yyyy" on the proleptic Gregorian calendar, no locale involved. Parsing is strict;
  // nullopt for anything else.
  static std::string FormatDate(DateTime date);
  static std::optional<DateTime> ParseDate(const std::string& text);
};
