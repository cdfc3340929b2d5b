#include "online/FireBaseIntegration.h"

#include <algorithm>

#include "online/SuppliedSettings.h"
#include "platform/scene/ComponentRegistry.h"

REGISTER_COMPONENT(FireBaseIntegration);

std::shared_ptr<const engine::DataSnapshot> FireBaseIntegration::snapshot;
std::vector<RatingEntry> FireBaseIntegration::usersDataList;
std::string FireBaseIntegration::dbstring;

RankedRecords FireBaseIntegration::records;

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

void FireBaseIntegration::Awake() { usersDataList.clear(); }
