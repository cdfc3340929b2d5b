#include "online/FireBaseIntegration.h"

#include <algorithm>
#include <optional>

#include "online/CategoryValue.h"
#include "online/SuppliedSettings.h"
#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "progress/SavedProgress.h"

REGISTER_COMPONENT(FireBaseIntegration);

std::shared_ptr<const engine::DataSnapshot> FireBaseIntegration::snapshot;
std::vector<RatingEntry> FireBaseIntegration::usersDataList;
std::string FireBaseIntegration::dbstring;

namespace {

// Keys and records come from other devices: a log line shows only the start of a long text.
std::string Shown(const std::string& text, size_t limit) {
  return text.size() <= limit ? text : text.substr(0, limit) + "...";
}

}  // namespace

std::vector<RatingEntry>& FireBaseIntegration::GetSortedUsers(const std::string& type) {
  usersDataList.clear();
  if (!snapshot || !snapshot->HasChildren()) return usersDataList;
  for (const auto& child : snapshot->Children()) {
    std::string error;
    std::optional<SavedProgress> record = SavedProgress::FromJson(child.rawJson, &error);
    if (!record) {
      engine::Log::Error("Leaderboard: the child \"" + Shown(child.key, 40) + "\" is not a player's record (" +
                         Shown(error, 200) + "); it is left out");
      continue;
    }
    usersDataList.push_back({record->name, record->userAvatarName, CategoryValue(*record, type, "mainGame")});
  }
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
