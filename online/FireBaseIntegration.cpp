#include "online/FireBaseIntegration.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <unordered_set>

#include "menus/ButtonCreator.h"
#include "online/SuppliedSettings.h"
#include "platform/net/RandomHex.h"
#include "platform/app/Engine.h"
#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/services/Json.h"
#include "progress/Settings.h"

using engine::Log;
namespace net = engine::net;

REGISTER_COMPONENT(FireBaseIntegration);

std::shared_ptr<const engine::DataSnapshot> FireBaseIntegration::snapshot;
std::vector<RatingEntry> FireBaseIntegration::usersDataList;
std::string FireBaseIntegration::dbstring;
RankedRecords FireBaseIntegration::records;
std::weak_ptr<net::RealtimeDatabase> FireBaseIntegration::uploads;
std::map<std::string, std::shared_ptr<const engine::DataSnapshot>> FireBaseIntegration::held;
size_t FireBaseIntegration::ownPlace = 0;
FireBaseIntegration* FireBaseIntegration::connected = nullptr;
bool FireBaseIntegration::refusalLogged = false;

namespace {

// The record's text as the device store holds it, with another user key: the claim writes the
// record the player will have once the key is theirs.
std::string RecordWithKey(int32_t key) {
  engine::Json record = engine::Json::parse(Settings::GetProgress().ToJson());
  record["userKey"] = key;
  return record.dump();
}

std::string ChildUrl(int32_t key) { return FireBaseIntegration::GetUrl() + std::to_string(key) + ".json"; }

// The secret this device proves its child with: chosen here once, from the kernel's random
// source, and kept beside the record.
std::string OwnerSecret() {
  if (auto secret = Settings::GetStoredValue(FireBaseIntegration::kOwnerSecretKey); secret && !secret->empty())
    return *secret;
  std::string secret = net::RandomHex(16);
  Settings::SetStoredValue(FireBaseIntegration::kOwnerSecretKey, secret);
  return secret;
}

std::string SecretHeader() { return "X-Owner-Secret: " + OwnerSecret(); }

// The key of a claim sent earlier whose answer never came, if any.
std::optional<int32_t> PendingClaim() {
  const auto stored = Settings::GetStoredValue(FireBaseIntegration::kPendingClaimKey);
  if (!stored || stored->empty() || stored->size() > 10 || stored->find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const long long key = std::stoll(*stored);
  if (key < 1 || key > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(key);
}

// Where each category's value sits in a record, as the rules file indexes it; in the order of
// RankedRecords::kCategories.
constexpr std::array<const char*, 7> kCategoryPaths = {"mainOpenedGamesCount", "stars",          "clasic/record",
                                                       "survive/record",       "gravity/record", "forever/record",
                                                       "h100/record"};

// A query's parameter text, escaped for the address ("\"stars\"" becomes "%22stars%22").
std::string Quoted(const std::string& text) { return "%22" + text + "%22"; }

std::string TopQuery(size_t category) {
  return "orderBy=" + Quoted(kCategoryPaths[category]) + "&limitToLast=" + std::to_string(FireBaseIntegration::kTopPlayers);
}
const std::string kLargestKeyQuery = "orderBy=" + Quoted("%24key") + "&limitToLast=1";
constexpr const char* kOwnListener = "own";
constexpr const char* kClaimListener = "claim";

}  // namespace

void FireBaseIntegration::SetSnapshot(std::shared_ptr<const engine::DataSnapshot> value) {
  held.clear();
  // It is every category's top: none is awaited.
  if (value)
    for (const std::string_view category : RankedRecords::kCategories) held[std::string(category)] = value;
  snapshot = std::move(value);
  if (snapshot)
    records.Update(*snapshot);
  else
    records.Clear();
}

// Everything the listeners hold, as one snapshot: a player in several tops is held once.
void FireBaseIntegration::Hold(const std::string& listener, std::shared_ptr<const engine::DataSnapshot> value) {
  held[listener] = std::move(value);
  std::vector<engine::DataSnapshot::Child> children;
  for (const auto& [name, one] : held)
    if (name != kClaimListener) children.insert(children.end(), one->Children().begin(), one->Children().end());
  snapshot = std::make_shared<const engine::DataSnapshot>(std::move(children));
  records.Update(*snapshot);
}

std::vector<RatingEntry>& FireBaseIntegration::GetSortedUsers(const std::string& type) {
  usersDataList.clear();
  ownPlace = 0;
  if (!snapshot || !snapshot->HasChildren()) return usersDataList;
  if (AwaitingTop(type)) return usersDataList;
  const size_t category = RankedRecords::CategoryIndex(type);
  // A category whose top has arrived ranks that top: this player is on it when among the best.
  const auto top = held.find(std::string(RankedRecords::kCategories[category]));
  std::unordered_set<std::string_view> inTop;
  if (top != held.end())
    for (const auto& child : top->second->Children()) inTop.insert(child.key);
  const std::string own = std::to_string(Settings::GetUserKey());
  std::vector<size_t> order;
  const auto& players = records.Players();
  const auto& keys = records.Keys();
  order.reserve(players.size());
  for (size_t i = 0; i < players.size(); ++i)
    if (top == held.end() || inTop.count(*keys[i])) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return players[a]->values[category] < players[b]->values[category];
  });
  std::reverse(order.begin(), order.end());
  usersDataList.reserve(order.size());
  for (size_t i : order) {
    usersDataList.push_back({players[i]->name, players[i]->logo, players[i]->values[category]});
    if (*keys[i] == own && Settings::GetUserKey() != 0) ownPlace = usersDataList.size();
  }
  return usersDataList;
}

const std::string& FireBaseIntegration::GetUrl() {
  // Taken afresh: the settings are read again when the content folder changes.
  dbstring = SuppliedSettings::Get().databaseUrl;
  return dbstring;
}

void FireBaseIntegration::SendUser() {
  const int32_t key = Settings::GetUserKey();
  std::shared_ptr<net::RealtimeDatabase> database = uploads.lock();
  if (!snapshot || key == 0 || !database) return;
  // The answer is not waited for; the next save sends the whole record again. Only a refusal
  // is heard: another player holds the key.
  database->Put(ChildUrl(key), Settings::GetProgress().ToJson(), {SecretHeader()}, [key](const net::WriteResult& result) {
    if (result.status == 401) UploadRefused(key);
  });
}

void FireBaseIntegration::UploadRefused(int32_t key) {
  if (Settings::GetUserKey() != key) return;  // heard already
  if (!refusalLogged)
    Log::Error("Leaderboard: the database refused this player's record under the user key " + std::to_string(key) +
               " (another player holds it); it is sent again under a new key");
  refusalLogged = true;
  Settings::SetUserKey(0);
  if (connected) connected->StartClaim();
}

void FireBaseIntegration::Awake() {
  usersDataList.clear();
  // What the listeners of an earlier component held is not this one's to rank.
  held.clear();
  Settings::SetProgressUpload(&FireBaseIntegration::SendUser);
  engine::Engine* engine = engine::Engine::Current();
  if (!engine) return;
  std::weak_ptr<bool> alive = alive_;
  net::CheckAndFixDependenciesAsync(GetUrl(), [this, alive, engine](net::DependencyStatus status) {
    // Reported on a worker thread: everything else happens on the game thread.
    engine->Queue().Post([this, alive, status] {
      if (alive.expired()) return;
      if (status != net::DependencyStatus::Available) {
        Log::Error(std::string("Could not resolve all Firebase dependencies: ") + net::DependencyStatusName(status));
        return;
      }
      Connect();
    });
  });
}

void FireBaseIntegration::Connect() {
  engine::Engine* engine = engine::Engine::Current();
  if (!engine) return;
  reference = std::make_shared<net::RealtimeDatabase>(GetUrl(), engine->Queue());
  uploads = reference;
  connected = this;
  // At start only what the key needs: the largest key to claim the next, or this player's own
  // child. The categories wait for the leaderboard.
  if (Settings::GetUserKey() == 0)
    StartClaim();
  else
    ListenToOwnChild();
  std::weak_ptr<bool> alive = alive_;
  net::PushMessaging::SetTokenReceived([this, alive](const std::string& token) {
    if (!alive.expired()) OnTokenReceived(token);
  });
  net::PushMessaging::SetMessageReceived([this, alive](const net::PushMessage& message) {
    if (!alive.expired()) OnMessageReceived(message);
  });
  net::PushMessaging::Register(engine->Queue());
}

int FireBaseIntegration::ListenTo(const std::string& listener, std::string query) {
  std::weak_ptr<bool> alive = alive_;
  return reference->Listen(
      "",
      [this, alive, listener](const net::ValueEvent& event) {
        if (!alive.expired()) Init(listener, event);
      },
      std::move(query));
}

void FireBaseIntegration::ListenToOwnChild() {
  const std::string key = std::to_string(Settings::GetUserKey());
  // A key claimed again (the old one was refused) replaces the listener of the old one.
  if (ownListener_) reference->StopListening(ownListener_);
  held.erase(kOwnListener);
  ownListener_ = ListenTo(kOwnListener, "orderBy=" + Quoted("%24key") + "&equalTo=" + Quoted(key));
}

void FireBaseIntegration::ListenToRankings(const std::string& type) {
  FireBaseIntegration* self = connected;
  const size_t category = RankedRecords::CategoryIndex(type);
  if (!self || !self->reference || self->tops_[category]) return;
  self->tops_[category] = true;
  self->ListenTo(std::string(RankedRecords::kCategories[category]), TopQuery(category));
}

bool FireBaseIntegration::AwaitingTop(const std::string& type) {
  const size_t category = RankedRecords::CategoryIndex(type);
  return connected && connected->tops_[category] && !held.count(std::string(RankedRecords::kCategories[category]));
}

void FireBaseIntegration::OnDestroy() {
  if (connected == this) connected = nullptr;
  alive_.reset();
  net::PushMessaging::Reset();
  Settings::SetProgressUpload(nullptr);
  reference.reset();
}

void FireBaseIntegration::Init(const std::string& listener, const net::ValueEvent& event) {
  if (!event.snapshot) {
    Log::Error("Leaderboard: the database reported an error instead of a value: " + event.error);
    return;
  }
  const bool first = !held.count(listener);
  Hold(listener, event.snapshot);
  if (listener == kClaimListener) {
    largestKey_ = 0;
    for (const auto& child : event.snapshot->Children()) {
      int64_t key = 0;
      const auto [end, error] = std::from_chars(child.key.data(), child.key.data() + child.key.size(), key);
      if (error == std::errc() && end == child.key.data() + child.key.size()) largestKey_ = std::max(largestKey_, key);
    }
    if (Settings::GetUserKey() == 0) StartClaim();
    return;
  }
  // A board opened before its category's top arrived is shown again with it.
  if (first && ButtonCreator::ratingShown.category == listener && engine::Exists(ButtonCreator::ratingTable)) {
    ButtonCreator::RemoveRatingPanels();
    ButtonCreator::GetRatingPanels(listener);
  }
}

void FireBaseIntegration::StartClaim() {
  if (claiming_ || !reference) return;
  if (claimListener_ == 0) {
    // Its first value claims.
    largestKey_ = -1;
    claimListener_ = ListenTo(kClaimListener, kLargestKeyQuery);
    return;
  }
  if (largestKey_ < 0) return;
  claiming_ = true;
  ClaimKey(PendingClaim().value_or(static_cast<int32_t>(std::clamp<int64_t>(largestKey_ + 1, 1, INT32_MAX))));
}

void FireBaseIntegration::ClaimKey(int32_t candidate) {
  if (!reference) return;
  // A claim of this key went out before and its answer never came: if it was stored, the child
  // has this device's secret, and a write with the secret alone finds it so.
  const bool retry = PendingClaim() == candidate;
  Settings::SetStoredValue(kPendingClaimKey, std::to_string(candidate));
  std::vector<std::string> headers = {SecretHeader()};
  if (!retry) headers.push_back("if-match: null_etag");
  std::weak_ptr<bool> alive = alive_;
  reference->Put(ChildUrl(candidate), RecordWithKey(candidate), std::move(headers),
                 [this, alive, candidate](const net::WriteResult& result) {
                   if (alive.expired()) return;
                   if ((result.status == 412 || result.status == 401) && candidate < INT32_MAX) {
                     // Taken: the next number, or past the largest key heard of since.
                     ClaimKey(static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(candidate, largestKey_) + 1, 1, INT32_MAX)));
                     return;
                   }
                   claiming_ = false;
                   if (result.status < 200 || result.status >= 300) {
                     // The next value from the database tries again, on this key if it was not
                     // answered at all.
                     if (result.status != 0) Settings::SetStoredValue(kPendingClaimKey, "");
                     Log::Error("Leaderboard: the user key " + std::to_string(candidate) + " could not be claimed (" +
                                (result.error.empty() ? "status " + std::to_string(result.status) : result.error) +
                                ")");
                     return;
                   }
                   Settings::SetStoredValue(kPendingClaimKey, "");
                   // A server that does not take the device's secret gives one of its own.
                   if (!result.ownerSecret.empty()) Settings::SetStoredValue(kOwnerSecretKey, result.ownerSecret);
                   refusalLogged = false;
                   Settings::SetUserKey(candidate);
                   Settings::SaveSettings();
                   // Every new player would move the largest key: that listener's work is done.
                   reference->StopListening(claimListener_);
                   claimListener_ = 0;
                   held.erase(kClaimListener);
                   ListenToOwnChild();
                 });
}

void FireBaseIntegration::OnTokenReceived(const std::string& /*token*/) {
  // The token identifies the device to the messaging service: it stays out of the log.
  Log::Info("Received Registration Token: ");
}

void FireBaseIntegration::OnMessageReceived(const net::PushMessage& message) {
  Log::Info("Received a new message from: " + message.from);
}
