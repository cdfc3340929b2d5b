#pragma once
// The online leaderboard service on "IntegrationObject": every player's record is one child of
// the online database under its user key; this player's record is uploaded after every save,
// and the leaderboard ranks what the device holds of the database. The device never reads the
// whole database: it asks for what the screen shows, a category's top 100 (a query ordered by
// the category's value, limitToLast=100) once that category is first shown, and its own child.
// Its state is shared, so that the save of the record and the leaderboard screen reach it
// without a reference.
//
// A user key is claimed once: the largest key there is found by a query (orderBy "$key",
// limitToLast=1), and a write that succeeds only where the child is absent claims the next
// number, the one after it for each refusal. The device chooses its
// owner secret (random, once) and keeps it in the device store beside the record; it sends it
// with the claim, where the server keeps its hash, and with every upload, so that no other device
// can overwrite this player. A claim whose answer was lost is tried again on the same key with
// the secret alone: the child it made is this player's. A child freed or lost on the server is
// made again by the next upload, with the same secret; an upload refused (another player holds
// the key) is logged once and sent again under a newly claimed key.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "online/RankedRecords.h"
#include "online/RatingEntry.h"
#include "platform/net/PushMessaging.h"
#include "platform/net/RealtimeDatabase.h"
#include "platform/scene/Component.h"
#include "platform/services/DataSnapshot.h"

class FireBaseIntegration : public engine::Behaviour<FireBaseIntegration> {
 public:
  // Where the owner secret of this player's child is kept in the device store.
  static constexpr const char* kOwnerSecretKey = "OwnerSecret";
  // The key of a claim sent whose answer has not come yet, in the device store.
  static constexpr const char* kPendingClaimKey = "OwnerClaim";

  // How many of the best players of each category the device holds.
  static constexpr int kTopPlayers = 100;

  // What the device holds of the database: the children its listeners last delivered (each
  // category's top and its own child); null until the first delivery, then only ever replaced.
  static const std::shared_ptr<const engine::DataSnapshot>& Snapshot() { return snapshot; }
  // Sets what the device holds for every category at once (as tests and benchmarks do).
  static void SetSnapshot(std::shared_ptr<const engine::DataSnapshot> value);

  // Every readable record held for that category as (name, avatar, value in `type`), highest
  // value first; of equal values, the record of the later child comes first. "mainGame" ranks
  // by opened levels, "stars", "clasic", "survive", "gravity", "forever" and "h100" as named,
  // any other key by stars. For a category whose top has arrived, that top; nothing while it is
  // on its way (the other tops' players are not that category's best); else every record held
  // (as set by SetSnapshot). A child that is not a record is left out with a logged error. The
  // result is the one shared list, cleared and refilled by every call.
  static std::vector<RatingEntry>& GetSortedUsers(const std::string& type);
  // This player's place in the last ranking, 0 when it is not in it.
  static size_t OwnPlace() { return ownPlace; }

  // The upload of `key` was refused: the next claim takes another key.
  static void UploadRefused(int32_t key);

  // Starts listening to the top of that category (named as GetSortedUsers names it), once: when
  // the leaderboard first shows it.
  static void ListenToRankings(const std::string& type);
  // Whether that category's top is listened to and has not arrived yet.
  static bool AwaitingTop(const std::string& type);

  // Uploads the record, byte for byte as the device store holds it, to the base address, the
  // user key and ".json"; nothing while there is no snapshot or no key yet. Never waits.
  static void SendUser();
  static void UpdateFBUser() { SendUser(); }

  // The database's base address, ending with "/", as the application's settings supply it.
  static const std::string& GetUrl();

  // The root of the database, once the settings check has passed; null before and after a
  // failed check.
  engine::net::RealtimeDatabase* Reference() const { return reference.get(); }

  // Starts with an empty ranking, hands the record's uploads to the save, and checks the
  // database settings; once they pass, listens for the key (its own child, or the largest key
  // to claim the next) and to push messages.
  void Awake() override;
  void OnDestroy() override;

  // The live listeners: every value of the query `listener` (a category, "own" or "claim").
  void Init(const std::string& listener, const engine::net::ValueEvent& event);
  void OnTokenReceived(const std::string& token);
  void OnMessageReceived(const engine::net::PushMessage& message);

 private:
  void Connect();
  int ListenTo(const std::string& listener, std::string query);
  void ListenToOwnChild();
  void ClaimKey(int32_t candidate);
  // Claims the key after the largest there is, unless a claim is on its way; first listens for
  // the largest key when it is not listening for it.
  void StartClaim();
  static void Hold(const std::string& listener, std::shared_ptr<const engine::DataSnapshot> value);

  std::shared_ptr<engine::net::RealtimeDatabase> reference;
  // Posted work finds out through this whether the component still lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool claiming_ = false;
  int claimListener_ = 0, ownListener_ = 0;
  int64_t largestKey_ = -1;  // from the claim's listener; -1 until it has spoken
  // The categories whose tops are listened to, in the order of RankedRecords::kCategories.
  std::array<bool, RankedRecords::kCategories.size()> tops_{};

  static std::shared_ptr<const engine::DataSnapshot> snapshot;
  static std::vector<RatingEntry> usersDataList;
  static std::string dbstring;
  static RankedRecords records;
  // What each listener last delivered, by listener.
  static std::map<std::string, std::shared_ptr<const engine::DataSnapshot>> held;
  static size_t ownPlace;
  // The live database of the component that connected, for the uploads.
  static std::weak_ptr<engine::net::RealtimeDatabase> uploads;
  // The component that connected, while it lives: a refused upload claims through it.
  static FireBaseIntegration* connected;
  static bool refusalLogged;
};
