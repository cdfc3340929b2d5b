#pragma once
// The online leaderboard service on "IntegrationObject": it mirrors the whole online database,
// in which every player's record is one child under its user key, uploads this player's record
// after every save, and ranks the records by a category. Its state is shared, so that the
// save of the record and the leaderboard screen reach it without a reference.
//
// A user key is claimed once: a write that succeeds only where the child is absent, from the
// larger of 1 and the child count up, the next number after each refusal. The device chooses its
// owner secret (random, once) and keeps it in the device store beside the record; it sends it
// with the claim, where the server keeps its hash, and with every upload, so that no other device
// can overwrite this player. A claim whose answer was lost is tried again on the same key with
// the secret alone: the child it made is this player's. A child freed or lost on the server is
// made again by the next upload, with the same secret; an upload refused (another player holds
// the key) is logged once and sent again under a newly claimed key.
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

  // The database as its live listener last delivered it; null until the first delivery, and
  // then only ever replaced.
  static const std::shared_ptr<const engine::DataSnapshot>& Snapshot() { return snapshot; }
  static void SetSnapshot(std::shared_ptr<const engine::DataSnapshot> value);

  // Every readable record of the snapshot as (name, avatar, value in `type`), highest value
  // first; of equal values, the record of the later child comes first. "mainGame" ranks by
  // opened levels, "stars", "clasic", "survive", "gravity", "forever" and "h100" as named, any
  // other key by stars. A child that is not a record is left out with a logged error. The
  // result is the one shared list, cleared and refilled by every call.
  static std::vector<RatingEntry>& GetSortedUsers(const std::string& type);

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
  // database settings; once they pass, listens to the root and to push messages.
  void Awake() override;
  void OnDestroy() override;

  // The live listener: every value of the root.
  void Init(const engine::net::ValueEvent& event);
  void OnTokenReceived(const std::string& token);
  void OnMessageReceived(const engine::net::PushMessage& message);

 private:
  void Connect();
  void ClaimKey(int32_t candidate);
  // Claims a key from the child count up, unless a claim is on its way.
  void StartClaim();
  // The upload of `key` was refused: the next claim takes another key.
  static void UploadRefused(int32_t key);

  std::shared_ptr<engine::net::RealtimeDatabase> reference;
  // Posted work finds out through this whether the component still lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool claiming_ = false;

  static std::shared_ptr<const engine::DataSnapshot> snapshot;
  static std::vector<RatingEntry> usersDataList;
  static std::string dbstring;
  static RankedRecords records;
  // The live database of the component that connected, for the uploads.
  static std::weak_ptr<engine::net::RealtimeDatabase> uploads;
  // The component that connected, while it lives: a refused upload claims through it.
  static FireBaseIntegration* connected;
  static bool refusalLogged;
};
