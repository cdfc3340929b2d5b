#include "online/RankedRecords.h"

#include <optional>

#include "online/CategoryValue.h"
#include "platform/core/Log.h"
#include "progress/SavedProgress.h"

namespace {

// Keys and records come from other devices: a log line shows only the start of a long text.
std::string Shown(const std::string& text, size_t limit) {
  return text.size() <= limit ? text : text.substr(0, limit) + "...";
}

}  // namespace

size_t RankedRecords::CategoryIndex(std::string_view type) {
  for (size_t i = 0; i < kCategories.size(); ++i)
    if (kCategories[i] == type) return i;
  return 1;  // stars
}

void RankedRecords::Read(Entry& entry, const engine::DataSnapshot::Child& child) {
  entry.rawJson = child.rawJson;
  if (auto numbers = reader_.Read(child.rawJson)) {
    entry.readable = true;
    entry.player = std::move(*numbers);
    return;
  }
  // A record out of the ordinary: read whole, as the device reads its own.
  std::string error;
  std::optional<SavedProgress> record = SavedProgress::FromJson(child.rawJson, &error);
  entry.readable = record.has_value();
  if (!record) {
    engine::Log::Error("Leaderboard: the child \"" + Shown(child.key, 40) + "\" is not a player's record (" +
                       Shown(error, 200) + "); it is left out");
    return;
  }
  entry.player.name = record->name;
  entry.player.logo = record->userAvatarName;
  for (size_t i = 0; i < kCategories.size(); ++i)
    entry.player.values[i] = CategoryValue(*record, kCategories[i], "mainGame");
}

void RankedRecords::Update(const engine::DataSnapshot& snapshot) {
  ++update_;
  order_.clear();
  keys_.clear();
  order_.reserve(snapshot.Children().size());
  keys_.reserve(snapshot.Children().size());
  for (const auto& child : snapshot.Children()) {
    auto& [key, entry] = *entries_.try_emplace(child.key).first;
    const bool fresh = entry.seen == 0 || entry.rawJson != child.rawJson;
    entry.seen = update_;
    if (fresh) Read(entry, child);
    if (!entry.readable) continue;
    order_.push_back(&entry.player);
    keys_.push_back(&key);
  }
  for (auto it = entries_.begin(); it != entries_.end();)
    it = it->second.seen == update_ ? std::next(it) : entries_.erase(it);
}

void RankedRecords::Clear() {
  entries_.clear();
  order_.clear();
  keys_.clear();
}
