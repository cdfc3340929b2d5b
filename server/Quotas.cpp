#include "server/Quotas.h"

#include <algorithm>

#include "server/ConnectionGuard.h"

namespace dbserver {

std::optional<Refusal> Quotas::Admit(const std::string& client, const std::string& key, bool creates, int64_t growth,
                                     Clock::time_point now) {
  if (growth > 0 && limits.databaseBytes && stored + static_cast<uint64_t>(growth) > limits.databaseBytes)
    return Refusal{507, "the database is full (" + std::to_string(limits.databaseBytes) + " bytes); nothing was written"};
  const std::string group = AddressGroup(client);
  Bucket* bucket = nullptr;
  if (creates) {
    if (limits.recordsPerAddress && recordsBy[group] >= limits.recordsPerAddress)
      return Refusal{429, "too many records made from one address (at most " + std::to_string(limits.recordsPerAddress) + ")"};
    if (limits.claimsPerMinute) {
      // Buckets that have filled up again say nothing: dropped now and then, so that many
      // addresses do not add up.
      if (claims.size() > 100000)
        std::erase_if(claims, [&](const auto& entry) { return now - entry.second.filled > std::chrono::minutes(1); });
      const double capacity = static_cast<double>(limits.claimsPerMinute);
      bucket = &claims.try_emplace(group, Bucket{capacity, now}).first->second;
      const double refilled = std::chrono::duration<double>(now - bucket->filled).count() * capacity / 60.0;
      bucket->tokens = std::min(capacity, bucket->tokens + refilled);
      bucket->filled = now;
      if (bucket->tokens < 1)
        return Refusal{429, "too many new records from one address (at most " + std::to_string(limits.claimsPerMinute) +
                                " a minute); try again later"};
    }
  }
  if (bucket) bucket->tokens -= 1;
  if (creates) {
    ++recordsBy[group];
    madeBy[key] = group;
  }
  stored = growth < 0 && static_cast<uint64_t>(-growth) > stored ? 0 : stored + growth;
  return std::nullopt;
}

void Quotas::Removed(const std::string& key) {
  const auto made = madeBy.find(key);
  if (made == madeBy.end()) return;
  if (const auto count = recordsBy.find(made->second); count != recordsBy.end() && --count->second == 0)
    recordsBy.erase(count);
  madeBy.erase(made);
}

}  // namespace dbserver
