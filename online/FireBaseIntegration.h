#pragma once
// The online leaderboard service on "IntegrationObject": it keeps the latest copy of the whole
// online database, in which every player's record is one child, and ranks those records by a
// category. Its state is shared, so that the save of the record and the leaderboard screen
// reach it without a reference.
#include <memory>
#include <string>
#include <vector>

#include "online/RankedRecords.h"
#include "online/RatingEntry.h"
#include "platform/scene/Component.h"
#include "platform/services/DataSnapshot.h"

class FireBaseIntegration : public engine::Behaviour<FireBaseIntegration> {
 public:
  // The database as its live listener last delivered it; null until the first delivery, and
  // then only ever replaced.
  static const std::shared_ptr<const engine::DataSnapshot>& Snapshot() { return snapshot; }
  // Each player's record is read once, when its text arrives or changes.
  static void SetSnapshot(std::shared_ptr<const engine::DataSnapshot> value);

  // Every readable record of the snapshot as (name, avatar, value in `type`), highest value
  // first; of equal values, the record of the later child comes first. "mainGame" ranks by
  // opened levels, "stars", "clasic", "survive", "gravity", "forever" and "h100" as named, any
  // other key by stars. A child that is not a record is left out with a logged error. The
  // result is the one shared list, cleared and refilled by every call.
  static std::vector<RatingEntry>& GetSortedUsers(const std::string& type);

  // The database's base address, ending with "/", as the application's settings supply it.
  static const std::string& GetUrl();

  // Starts with an empty ranking.
  void Awake() override;

 private:
  static std::shared_ptr<const engine::DataSnapshot> snapshot;
  static std::vector<RatingEntry> usersDataList;
  static std::string dbstring;
  static RankedRecords records;
};
