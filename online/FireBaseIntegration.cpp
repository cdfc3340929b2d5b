#include "online/FireBaseIntegration.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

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

}  // namespace

void FireBaseIntegration::SetSnapshot(std::shared_ptr<const engine::DataSnapshot> value) {
  snapshot = std::move(value);
  if (snapshot)
    records.Update(*snapshot);
  else
    records.Clear();
}

std::vector<RatingEntry>& FireBaseIntegration::GetSortedUsers(const std::string& type) {
  usersDataList.clear();
  if (!snapshot || !snapshot->HasChildren()) return usersDataList;
  const size_t category = RankedRecords::CategoryIndex(type);
  usersDataList.reserve(records.Players().size());
  for (const RankedRecords::Player* player : records.Players())
    usersDataList.push_back({player->name, player->logo, player->values[category]});
  std::stable_sort(usersDataList.begin(), usersDataList.end(),
                   [](const RatingEntry& a, const RatingEntry& b) { return a.value < b.value; });
  std::reverse(usersDataList.begin(), usersDataList.end());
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
  std::weak_ptr<bool> alive = alive_;
  reference->Listen("", [this, alive](const net::ValueEvent& event) {
    if (!alive.expired()) Init(event);
  });
  net::PushMessaging::SetTokenReceived([this, alive](const std::string& token) {
    if (!alive.expired()) OnTokenReceived(token);
  });
  net::PushMessaging::SetMessageReceived([this, alive](const net::PushMessage& message) {
    if (!alive.expired()) OnMessageReceived(message);
  });
  net::PushMessaging::Register(engine->Queue());
}

void FireBaseIntegration::OnDestroy() {
  if (connected == this) connected = nullptr;
  alive_.reset();
  net::PushMessaging::Reset();
  Settings::SetProgressUpload(nullptr);
  reference.reset();
}

void FireBaseIntegration::Init(const net::ValueEvent& event) {
  if (!event.snapshot) {
    Log::Error("Leaderboard: the database reported an error instead of a value: " + event.error);
    return;
  }
  SetSnapshot(event.snapshot);
  if (Settings::GetUserKey() == 0) StartClaim();
}

void FireBaseIntegration::StartClaim() {
  if (claiming_ || !snapshot) return;
  claiming_ = true;
  ClaimKey(PendingClaim().value_or(static_cast<int32_t>(std::clamp<int64_t>(snapshot->ChildrenCount(), 1, INT32_MAX))));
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
                     ClaimKey(candidate + 1);  // taken: the next number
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
                 });
}

void FireBaseIntegration::OnTokenReceived(const std::string& /*token*/) {
  // The token identifies the device to the messaging service: it stays out of the log.
  Log::Info("Received Registration Token: ");
}

void FireBaseIntegration::OnMessageReceived(const net::PushMessage& message) {
  Log::Info("Received a new message from: " + message.from);
}
