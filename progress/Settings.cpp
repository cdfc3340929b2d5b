#include "progress/Settings.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "board/Game.h"
#include "board/GameColors.h"
#include "gameplay/TouchScript.h"
#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Image.h"

using engine::Log;
using engine::Sprite;
using engine::SpritePtr;
namespace chr = std::chrono;

namespace {

TouchScript* touchScript = nullptr;

struct State {
  SavedProgress proggress;
  std::shared_ptr<engine::KeyValueStore> store;
  // Whether "Save" has been read in this run; until then a save could only destroy it.
  bool storeRead = false;
  // Whether LoadProggress ran: before it, the record in memory is no one's.
  bool loadRan = false;
  // A damaged stored text that could not be kept yet: it is kept before the first save lands.
  std::optional<std::string> damagedText;
  bool recordLoaded = false;
  std::optional<engine::StoreFault> saveProblem;
  std::string lastSaveError;
  std::optional<engine::StoreRecovery> recovery;
  std::function<void()> saveProblemChanged;
  std::function<void()> countersRefresh;
  std::function<void()> upload;
  // Values waiting to be written with the record, in the order they were given.
  std::vector<engine::KeyValueStore::Change> withRecord;
};

State& S() {
  static State state;
  return state;
}
SavedProgress& P() { return S().proggress; }

engine::KeyValueStore& Store() {
  auto& s = S();
  if (!s.store) s.store = engine::KeyValueStore::OpenOrRecover(engine::DefaultStorePath());
  return *s.store;
}

engine::StoreFault FaultOf(const std::exception& e) {
  const auto* storeError = dynamic_cast<const engine::StoreError*>(&e);
  return storeError ? storeError->Fault() : engine::StoreFault::Other;
}

void SetSaveProblem(std::optional<engine::StoreFault> problem) {
  auto& s = S();
  if (s.saveProblem == problem) return;
  s.saveProblem = problem;
  if (s.saveProblemChanged) s.saveProblemChanged();
}

// The news a recovery left in the store, if any.
std::optional<engine::StoreRecovery> ReadRecoveryNews() {
  const auto text = Store().GetString(engine::KeyValueStore::kRecoveryKey);
  if (!text) return std::nullopt;
  engine::StoreRecovery news;
  try {
    const auto json = nlohmann::json::parse(*text);
    news.keptAs = json.value("keptAs", "");
    news.reason = json.value("reason", "");
    for (const auto& key : json.value("keys", nlohmann::json::array()))
      if (key.is_string()) news.keys.push_back(key.get<std::string>());
  } catch (const std::exception& e) {
    Log::Error("The news of a recovered store cannot be read: " + std::string(e.what()));
  }
  return news;
}

// Counters wrap like the 32-bit integers they are rather than overflow.
int32_t Plus(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Unsigned arithmetic wraps by definition where signed overflow is undefined: Plus(2147483647, 1)
// gives -2147483648, and Minus(-2147483648, 1) gives 2147483647.
int32_t Minus(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// The single place the menu's star and crystal counters are refreshed from.
void RefreshMenuCounters() {
  if (S().countersRefresh) S().countersRefresh();
}

// The single place the record is handed to the online leaderboard.
void UploadProgress() {
  if (S().upload) S().upload();
}

constexpr const char* kAvatarFolder = "Avatars/png/";
constexpr const char* kSkinFolder = "Icons/png/";
// This is kAvatarFolder followed by kFirstAvatarName, so a record without an avatar name shows the
// same picture as a first-run record. Keep the three in step.
constexpr const char* kDefaultAvatar = "Avatars/png/001-pandaBear";
constexpr const char* kDefaultBall = "Icons/png/ball_ez";
constexpr const char* kFirstBall = "Icons/png/Ellipse";
constexpr const char* kFirstAvatarName = "001-pandaBear";

// The stored gift date, or the first-run date when none is stored or it cannot be read.
Settings::DateTime StoredDate(const std::string& text) {
  if (text.empty()) return Settings::FirstRunDate();
  if (auto date = Settings::ParseDate(text)) return *date;
  Log::Error("Saved progress: \"jsonDate\" holds \"" + text + "\", not a date dd.MM.yyyy; read as 01.01.1111");
  return Settings::FirstRunDate();
}

void ShowAvatarOnIconButton() {
  auto icon = engine::GameObject::Find("IconButton");
  auto* image = icon ? icon->GetComponent<engine::Image>() : nullptr;
  if (!image) {
    Log::Error("LoadProggress: no Image on a scene object \"IconButton\" to show the avatar");
    return;
  }
  image->sprite = Settings::GetAvatar();
}

void RegisterTouchScript() {
  // Menu panels have "Background" children too: the play field's one carries the controller.
  TouchScript* controller = nullptr;
  for (const auto& o : engine::GameObject::FindGameObjectsWithTag("WithTouchScript"))
    if (o->name == "Background" && (controller = o->GetComponent<TouchScript>())) break;
  if (!controller) {
    auto background = engine::GameObject::Find("Background");
    controller = background ? background->GetComponent<TouchScript>() : nullptr;
  }
  if (!controller) Log::Error("LoadProggress: no TouchScript on a scene object \"Background\"");
  // Registered even when null, so that a controller from an earlier scene does not stay behind.
  Settings::SetTouchScript(controller);
}

void MakeFirstRunRecord() {
  P() = SavedProgress();
  auto& p = P();
  p.name = "Username-" + std::to_string(engine::Random::Range(100, 99999));
  p.mainGames = SerializableLevelDictionary();
  p.ballSkins = SerializableBallSkinDictionary();
  Settings::SetBall(Sprite::Load(kFirstBall));
  Settings::SetAvatar(kFirstAvatarName);
  Settings::SetDate(Settings::FirstRunDate());
  Log::Info("Progress is Created");
}

// Copies a damaged stored text to "Save.damaged", or to the first free "Save.damaged.N" after
// it, and returns the key. No copy is ever replaced: copies arise only from damaged saves, so
// they stay few. A text that is already kept is not kept again. Throws when the store cannot
// read or write them.
std::string KeepDamagedCopy(const std::string& text) {
  std::string key = Settings::kDamagedSaveKey;
  for (int n = 2;; ++n) {
    const auto existing = Store().GetString(key);
    if (!existing) break;
    // Loading the same damaged text on several runs, with no save in between, ends here and adds
    // no further copy.
    if (*existing == text) return key;
    // Numbering starts at 2: when the plain key holds another text, the next one tried ends in
    // ".2".
    key = std::string(Settings::kDamagedSaveKey) + "." + std::to_string(n);
  }
  Store().SetString(key, text);
  return key;
}

}  // namespace

void Settings::UseStore(std::shared_ptr<engine::KeyValueStore> store) {
  auto& s = S();
  s.store = std::move(store);
  s.proggress = SavedProgress();
  s.storeRead = false;
  s.loadRan = false;
  s.recordLoaded = false;
  s.damagedText.reset();
  s.recovery.reset();
  s.lastSaveError.clear();
  s.saveProblem.reset();
  s.withRecord.clear();
  touchScript = nullptr;
}

void Settings::LoadProggress() {
  auto& s = S();
  s.loadRan = true;
  s.storeRead = false;
  s.recordLoaded = false;
  s.damagedText.reset();
  s.recovery.reset();
  std::optional<std::string> text;
  try {
    text = Store().GetString(kSaveKey);
    s.recovery = ReadRecoveryNews();
  } catch (const std::exception& e) {
    Log::Error(std::string("Progress could not be read from the store; a stored record is never written over: ") + e.what());
    SetSaveProblem(FaultOf(e));
    MakeFirstRunRecord();
    RegisterTouchScript();
    return;
  }
  if (s.recovery)
    Log::Error("The device store could not be used (" + s.recovery->reason + "); it is kept as \"" +
               s.recovery->keptAs + "\" and " + std::to_string(s.recovery->keys.size()) +
               " value(s) read from it were carried into a new store");

  std::string reason;
  int damagedParts = 0;
  std::optional<SavedProgress> record = text ? SavedProgress::FromJson(*text, &reason, &damagedParts) : std::nullopt;
  // The first save would overwrite the stored text: a damaged one is kept where it can be
  // recovered, and until that is done nothing is saved.
  std::string kept;
  if (text && (!record || damagedParts > 0)) {
    try {
      kept = KeepDamagedCopy(*text);
    } catch (const std::exception& e) {
      Log::Error("Saved progress is damaged and could not be kept yet; nothing is saved until it is: " +
                 std::string(e.what()));
      s.damagedText = *text;
      SetSaveProblem(FaultOf(e));
    }
  }
  s.storeRead = true;
  if (record) {
    s.proggress = std::move(*record);
    s.recordLoaded = damagedParts == 0;
    ShowAvatarOnIconButton();
    if (!kept.empty())
      Log::Error(std::to_string(damagedParts) + " damaged part(s) of the saved progress could not be read as written; the stored text is kept as \"" + kept + "\"");
    Log::Info("Progress is Loaded");
  } else {
    if (!kept.empty())
      Log::Error("Saved progress is not a record (" + reason + "); kept as \"" + kept + "\", starting a new record");
    MakeFirstRunRecord();
  }
  RegisterTouchScript();
}

namespace {

// Writes the record under "Save", first keeping a damaged text still waiting for its copy.
// False, with the problem noted and logged once, when the store cannot take it.
bool WriteRecord() {
  auto& s = S();
  try {
    if (!s.storeRead) {
      // The store could not be read at start: write only where no record would be overwritten.
      if (Store().HasKey(Settings::kSaveKey)) {
        Log::Error("Progress not saved: the stored progress could not be read at start and is not overwritten");
        return false;
      }
      s.storeRead = true;
    }
    if (s.damagedText) {
      const std::string kept = KeepDamagedCopy(*s.damagedText);
      Log::Error("The damaged saved progress is kept as \"" + kept + "\"");
      s.damagedText.reset();
    }
    std::vector<engine::KeyValueStore::Change> changes{{Settings::kSaveKey, s.proggress.ToJson()}};
    changes.insert(changes.end(), s.withRecord.begin(), s.withRecord.end());
    Store().Write(changes);
    s.withRecord.clear();
  } catch (const std::exception& e) {
    // One line for a run of equal failures: retries come every few seconds.
    if (s.lastSaveError != e.what()) Log::Error(std::string("Progress not saved: ") + e.what());
    s.lastSaveError = e.what();
    SetSaveProblem(FaultOf(e));
    return false;
  }
  if (!s.lastSaveError.empty()) Log::Info("Progress can be saved again");
  s.lastSaveError.clear();
  SetSaveProblem(std::nullopt);
  return true;
}

}  // namespace

void Settings::SaveSettings() {
  if (!S().loadRan) {
    Log::Error("Progress not saved: the stored progress has not been read in this run");
    return;
  }
  const bool written = WriteRecord();
  RefreshMenuCounters();
  UploadProgress();
  if (written) Log::Info("Proggress saved");
}

bool Settings::SaveRecord() { return S().loadRan && WriteRecord(); }

void Settings::SetStoredValueWithRecord(const std::string& key, std::optional<std::string> value) {
  auto& waiting = S().withRecord;
  std::erase_if(waiting, [&](const engine::KeyValueStore::Change& c) { return c.first == key; });
  waiting.emplace_back(key, std::move(value));
}

void Settings::RetrySave() {
  if (S().loadRan && S().saveProblem && WriteRecord()) Log::Info("Proggress saved");
}

std::optional<engine::StoreFault> Settings::GetSaveProblem() { return S().saveProblem; }
void Settings::SetSaveProblemChanged(std::function<void()> changed) { S().saveProblemChanged = std::move(changed); }

const std::optional<engine::StoreRecovery>& Settings::GetStoreRecovery() { return S().recovery; }

void Settings::ForgetStoreRecovery() {
  auto& s = S();
  if (!s.recovery) return;
  s.recovery.reset();
  try {
    Store().DeleteKey(engine::KeyValueStore::kRecoveryKey);
  } catch (const std::exception& e) {
    Log::Error("The news of the recovered store could not be removed: " + std::string(e.what()));
  }
}

bool Settings::RecordWasLoaded() { return S().recordLoaded; }

// An empty result covers both an absent key and a failed read; only the log tells them apart.
std::optional<std::string> Settings::GetStoredValue(const std::string& key) {
  try {
    return Store().GetString(key);
  } catch (const std::exception& e) {
    Log::Error("\"" + key + "\" could not be read: " + e.what());
    return std::nullopt;
  }
}

void Settings::SetStoredValue(const std::string& key, const std::string& value) {
  try {
    Store().SetString(key, value);
  } catch (const std::exception& e) {
    Log::Error("\"" + key + "\" could not be stored: " + e.what());
  }
}

void Settings::SetCountersRefresh(std::function<void()> refresh) { S().countersRefresh = std::move(refresh); }
void Settings::SetProgressUpload(std::function<void()> upload) { S().upload = std::move(upload); }

SavedProgress& Settings::GetProgress() { return P(); }

const GameColors& Settings::GetColors() {
  static const GameColors colors;
  return colors;
}

TouchScript* Settings::GetTouchScript() { return touchScript; }
void Settings::SetTouchScript(TouchScript* controller) { touchScript = controller; }

// One builder shared by all callers, handed out with whatever text and stream state the last one
// left, so reset it before use.
std::ostringstream& Settings::GetStringBuilder() {
  static std::ostringstream builder;
  return builder;
}

void Settings::SetName(std::string name) { P().name = std::move(name); }
const std::string& Settings::GetName() { return P().name; }
void Settings::SetUserKey(int32_t value) { P().userKey = value; }
int32_t Settings::GetUserKey() { return P().userKey; }

void Settings::SetAvatar(std::string spriteName) { P().userAvatarName = std::move(spriteName); }

SpritePtr Settings::GetAvatar() {
  auto& p = P();
  if (p.userAvatarName.empty()) {
    p.userAvatar = Sprite::Load(kDefaultAvatar);
    return p.userAvatar;
  }
  return Sprite::Load(kAvatarFolder + p.userAvatarName);
}

void Settings::SetBall(SpritePtr sprite) {
  auto& p = P();
  // A missing picture leaves no skin chosen, so GetBall falls back to the default ball.
  p.userBallName = sprite ? sprite->name() : std::string();
  p.userBall = std::move(sprite);
}

// This getter can change the record: with no skin chosen it stores the default ball's name, so
// later calls load by that name and the next save writes it.
SpritePtr Settings::GetBall() {
  auto& p = P();
  if (!p.userBallName.empty()) return Sprite::Load(kSkinFolder + p.userBallName);
  p.userBall = Sprite::Load(kDefaultBall);
  if (p.userBall) p.userBallName = p.userBall->name();
  return p.userBall;
}

std::optional<std::string> Settings::CkeckBallSkin(const std::string& ballKey) {
  if (const std::string* path = P().ballSkins.Find(ballKey)) return *path;
  return std::nullopt;
}

// Chooses a skin, buying it first if it is not owned; for an owned one the price is ignored. With
// 120 crystals and a price of 50, 70 remain. With 40 nothing is bought and the former ball stays,
// though the record is still saved. A balance equal to the price is enough.
void Settings::AddBallSkin(const std::string& ballKey, int32_t price) {
  auto& p = P();
  if (!p.ballSkins.ContainsKey(ballKey)) {
    if (p.crystals < price) {
      SaveSettings();
      return;
    }
    p.ballSkins.Add(ballKey, kSkinFolder + ballKey);
    p.crystals = Minus(p.crystals, price);
    // SaveSettings refreshes the counters too, but not when saving is blocked, so this call shows
    // the new balance in that case.
    RefreshMenuCounters();
  }
  SetBall(Sprite::Load(kSkinFolder + ballKey));
  SaveSettings();
}

int32_t Settings::GetCrystals() { return P().crystals; }
void Settings::AddCrystals(int32_t count) { P().crystals = Plus(P().crystals, count); }

// Adds up the stars of the stored levels anew on each call, skipping empty entries: 3, 2 and an
// empty one give 5. The sum is also put in the record, so a save after this call writes it.
int32_t Settings::GetStars() {
  auto& p = P();
  int32_t sum = 0;
  for (const auto& [level, game] : p.mainGames)
    if (game) sum = Plus(sum, game->Stars());
  p.stars = sum;
  return sum;
}

// The names differ from those UseBooster takes: "damageAll" here, "damage" there. An unknown name
// changes nothing and is not logged.
void Settings::AddGift(const std::string& gift, int32_t count) {
  auto& p = P();
  if (gift == "damageAll")
    p.damageAllBooster = Plus(p.damageAllBooster, count);
  else if (gift == "addBall")
    p.addBallsBooster = Plus(p.addBallsBooster, count);
  else if (gift == "deleteLine")
    p.deleteLineBooster = Plus(p.deleteLineBooster, count);
}

// Takes one from the matching counter and returns 5, 5 or 1 by type. A counter below 1 or an
// unknown type returns 0 and changes nothing, so 0 tells the caller that nothing was spent.
int32_t Settings::UseBooster(const std::string& type) {
  auto& p = P();
  auto take = [](int32_t& counter, int32_t result) {
    if (counter < 1) return 0;
    --counter;
    return result;
  };
  if (type == "damage") return take(p.damageAllBooster, 5);
  if (type == "balls") return take(p.addBallsBooster, 5);
  if (type == "delete") return take(p.deleteLineBooster, 1);
  return 0;
}

// Grants the reward only: giftDay and the date are not touched, so advancing them through SetDay
// and SetDate is up to the caller. An unknown name grants nothing.
void Settings::SetGift(const std::string& day) {
  auto& p = P();
  if (day == "ButtonDay1")
    p.damageAllBooster = Plus(p.damageAllBooster, 1);
  else if (day == "ButtonDay2" || day == "ButtonDay4" || day == "ButtonDay5")
    p.crystals = Plus(p.crystals, 50);
  else if (day == "ButtonDay3")
    p.addBallsBooster = Plus(p.addBallsBooster, 1);
  else if (day == "ButtonDay6")
    p.deleteLineBooster = Plus(p.deleteLineBooster, 1);
  else if (day == "ButtonDay7")
    p.crystals = Plus(p.crystals, 100);
}

void Settings::SetDay() {
  auto& p = P();
  // A damaged day outside 0..6 rejoins the cycle instead of counting up past every button.
  p.giftDay = (p.giftDay >= 0 && p.giftDay < 6) ? p.giftDay + 1 : 0;
  RefreshMenuCounters();
}

int32_t Settings::GetDay() { return P().giftDay; }

void Settings::SetDate(DateTime newDate) {
  const chr::year_month_day ymd{chr::floor<chr::days>(newDate)};
  // ParseDate takes exactly four year digits and no year 0. Year 10000 would be stored as eleven
  // characters and could not be read back.
  if (ymd.year() < chr::year{1} || ymd.year() > chr::year{9999}) {
    Log::Error("SetDate: " + FormatDate(newDate) + " cannot be written as dd.MM.yyyy; the date is not changed");
    return;
  }
  auto& p = P();
  // The date only moves forward; an equal or earlier one is ignored. Unreadable stored text counts
  // as 01.01.1111, so any later date replaces it.
  if (!p.jsonDate.empty() && newDate <= StoredDate(p.jsonDate)) return;
  p.jsonDate = FormatDate(newDate);
}

Settings::DateTime Settings::FirstRunDate() { return chr::sys_days{chr::year{1111} / 1 / 1}; }

Settings::DateTime Settings::GetLastDate() { return StoredDate(P().jsonDate); }

std::shared_ptr<Game> Settings::GetMainGame(int32_t level) {
  if (const auto* game = P().mainGames.Find(level)) return *game;
  return nullptr;
}

void Settings::SetMainGame(std::shared_ptr<Game> incomingGame) {
  if (!incomingGame) {
    Log::Error("SetMainGame: no game given");
    return;
  }
  auto& games = P().mainGames;
  const int32_t level = incomingGame->Level();
  if (auto* stored = games.Find(level); stored && *stored && (*stored)->Record() > incomingGame->Record()) {
    *stored = std::move(incomingGame);
    Log::Info("Level " + std::to_string(level) + " is overwritten");
    return;
  }
  games.Add(level, std::move(incomingGame));
  Log::Info("Level " + std::to_string(level) + " is added");
}

namespace {
// The one mapping from mode to slot, shared by GetExGame and SetExGame. The pointer leads into the
// live record, so assigning through it replaces the stored game. Null means the mode has no slot,
// as for Main, whose games are kept by level; SetExGame then drops the game without logging.
std::shared_ptr<Game>* ExSlot(GameTypes type) {
  auto& p = P();
  switch (type) {
    case GameTypes::OnehBalls: return &p.h100;
    case GameTypes::Survive: return &p.survive;
    case GameTypes::Gravity: return &p.gravity;
    case GameTypes::Classic: return &p.clasic;
    default: return nullptr;
  }
}
}  // namespace

std::shared_ptr<Game> Settings::GetExGame(GameTypes type) {
  auto* slot = ExSlot(type);
  return slot ? *slot : nullptr;
}

void Settings::SetExGame(std::shared_ptr<Game> incomingGame) {
  if (!incomingGame) return;
  if (auto* slot = ExSlot(incomingGame->type)) *slot = std::move(incomingGame);
}

int32_t Settings::GetOpenedMainGames() { return P().mainOpenedGamesCount; }
void Settings::AddOpenedMainGames() { P().mainOpenedGamesCount = Plus(P().mainOpenedGamesCount, 1); }
void Settings::RemoveOpenedMainGames() { P().mainOpenedGamesCount = Minus(P().mainOpenedGamesCount, 1); }

int32_t Settings::GetBallCount() { return P().balls; }
// Adds a ball only while the game's record is still 0, so the call has to come before a new record
// is set on that game.
void Settings::AddBallCount(const Game& game) {
  if (game.Record() == 0) P().balls = Plus(P().balls, 1);
}
void Settings::DelBallCount() { P().balls = Minus(P().balls, 1); }

// Changes the record in memory only; unlike MuteUnmute it leaves saving to the caller.
void Settings::ChangeTheme() { P().themeIsDark = !P().themeIsDark; }
bool Settings::isDark() { return P().themeIsDark; }

void Settings::MuteUnmute() {
  P().isMute = !P().isMute;
  SaveSettings();
}
bool Settings::isMute() { return P().isMute; }

std::string Settings::FormatDate(DateTime date) {
  const chr::year_month_day ymd{chr::floor<chr::days>(date)};
  char text[32];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
  return text;
}

std::optional<Settings::DateTime> Settings::ParseDate(const std::string& text) {
  if (text.size() != 10 || text[2] != '.' || text[5] != '.') return std::nullopt;
  // Reads exactly count digits and refuses signs and spaces. "07" gives 0, then 0 * 10 + 7 = 7.
  auto number = [&](size_t from, size_t count, int& out) {
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int d = 0, m = 0, y = 0;
  if (!number(0, 2, d) || !number(3, 2, m) || !number(6, 4, y) || y < 1) return std::nullopt;
  const chr::year_month_day ymd{chr::year{y}, chr::month{static_cast<unsigned>(m)}, chr::day{static_cast<unsigned>(d)}};
  // Day 00, month 13 or 30 February pass the digit checks and are refused here. Without this, the
  // conversion to sys_days would turn 30 February into a day in March.
  if (!ymd.ok()) return std::nullopt;
  return chr::sys_days{ymd};
}
