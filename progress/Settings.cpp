#include "progress/Settings.h"

#include <cstdint>
#include <cstdio>
#include <exception>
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
  std::function<void()> countersRefresh;
  std::function<void()> upload;
};

State& S() {
  static State state;
  return state;
}
SavedProgress& P() { return S().proggress; }

engine::KeyValueStore& Store() {
  auto& s = S();
  if (!s.store) s.store = std::make_shared<engine::KeyValueStore>(engine::DefaultStorePath());
  return *s.store;
}

// Counters wrap like the 32-bit integers they are rather than overflow.
int32_t Plus(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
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
    if (*existing == text) return key;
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
  touchScript = nullptr;
}

void Settings::LoadProggress() {
  auto& s = S();
  s.storeRead = false;
  std::optional<std::string> text;
  try {
    text = Store().GetString(kSaveKey);
  } catch (const std::exception& e) {
    Log::Error(std::string("Progress could not be read from the store; nothing is saved in this run: ") + e.what());
    MakeFirstRunRecord();
    RegisterTouchScript();
    return;
  }

  std::string reason;
  int damagedParts = 0;
  std::optional<SavedProgress> record = text ? SavedProgress::FromJson(*text, &reason, &damagedParts) : std::nullopt;
  // The first save would overwrite the stored text: a damaged one is kept where it can be
  // recovered, and if that cannot be done nothing is saved in this run.
  bool damaged = text && (!record || damagedParts > 0);
  std::string kept;
  if (damaged) {
    try {
      kept = KeepDamagedCopy(*text);
    } catch (const std::exception& e) {
      Log::Error("Saved progress is damaged and could not be kept; nothing is saved in this run: " +
                 std::string(e.what()));
    }
  }
  s.storeRead = !damaged || !kept.empty();
  if (record) {
    s.proggress = std::move(*record);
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

void Settings::SaveSettings() {
  auto& s = S();
  if (!s.storeRead) {
    Log::Error("Progress not saved: the stored progress has not been read in this run");
    return;
  }
  bool written = false;
  try {
    Store().SetString(kSaveKey, s.proggress.ToJson());
    written = true;
  } catch (const std::exception& e) {
    Log::Error(std::string("Progress not saved: ") + e.what());
  }
  RefreshMenuCounters();
  UploadProgress();
  if (written) Log::Info("Proggress saved");
}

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

void Settings::AddBallSkin(const std::string& ballKey, int32_t price) {
  auto& p = P();
  if (!p.ballSkins.ContainsKey(ballKey)) {
    if (p.crystals < price) {
      SaveSettings();
      return;
    }
    p.ballSkins.Add(ballKey, kSkinFolder + ballKey);
    p.crystals = Minus(p.crystals, price);
    RefreshMenuCounters();
  }
  SetBall(Sprite::Load(kSkinFolder + ballKey));
  SaveSettings();
}

int32_t Settings::GetCrystals() { return P().crystals; }
void Settings::AddCrystals(int32_t count) { P().crystals = Plus(P().crystals, count); }

int32_t Settings::GetStars() {
  auto& p = P();
  int32_t sum = 0;
  for (const auto& [level, game] : p.mainGames)
    if (game) sum = Plus(sum, game->Stars());
  p.stars = sum;
  return sum;
}

void Settings::AddGift(const std::string& gift, int32_t count) {
  auto& p = P();
  if (gift == "damageAll")
    p.damageAllBooster = Plus(p.damageAllBooster, count);
  else if (gift == "addBall")
    p.addBallsBooster = Plus(p.addBallsBooster, count);
  else if (gift == "deleteLine")
    p.deleteLineBooster = Plus(p.deleteLineBooster, count);
}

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
  if (ymd.year() < chr::year{1} || ymd.year() > chr::year{9999}) {
    Log::Error("SetDate: " + FormatDate(newDate) + " cannot be written as dd.MM.yyyy; the date is not changed");
    return;
  }
  auto& p = P();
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
void Settings::AddBallCount(const Game& game) {
  if (game.Record() == 0) P().balls = Plus(P().balls, 1);
}
void Settings::DelBallCount() { P().balls = Minus(P().balls, 1); }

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
  if (!ymd.ok()) return std::nullopt;
  return chr::sys_days{ymd};
}
