#pragma once
// What one client address may add to the database: so many new children a minute, so many
// children in all (those it made since the server started), and the database as a whole no more
// than its size limit. Consulted by the committing thread alone, for each write before it is
// applied: a refused write changes nothing.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace dbserver {

struct QuotaLimits {
  size_t claimsPerMinute = 30;      // new children from one address; 0: no limit
  size_t recordsPerAddress = 1000;  // children made from one address and still there; 0: no limit
  uint64_t databaseBytes = uint64_t{2} << 30;  // the children's texts together; 0: no limit
};

struct Refusal {
  int status;
  std::string message;
};

class Quotas {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Quotas(QuotaLimits limits) : limits(limits) {}

  // The children already stored when the server starts count towards the size, not towards
  // any address.
  void Loaded(size_t bytes) { stored += bytes; }

  // A write from `client` that makes the child `key` when `creates`, and changes the stored size
  // by `growth` bytes: nothing when it may go ahead (and then it is counted), else why not.
  std::optional<Refusal> Admit(const std::string& client, const std::string& key, bool creates, int64_t growth,
                               Clock::time_point now = Clock::now());
  // The child `key` is gone (deleted): its maker may make another.
  void Removed(const std::string& key);

  uint64_t StoredBytes() const { return stored; }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point filled;
  };
  const QuotaLimits limits;
  uint64_t stored = 0;
  std::unordered_map<std::string, Bucket> claims;        // by address group
  std::unordered_map<std::string, size_t> recordsBy;     // by address group
  std::unordered_map<std::string, std::string> madeBy;   // child key -> address group
};

}  // namespace dbserver
