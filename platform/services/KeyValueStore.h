#pragma once
// The device key/value store: one SQLite file, every write committed on its own.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// What kind of trouble a store operation ran into, so that callers can tell a person.
enum class StoreFault {
  Damaged,   // the file is not a readable store: damaged, foreign, or a folder in its place
  Full,      // the disk or the file system's quota is full
  ReadOnly,  // the file or its folder cannot be written
  Disk,      // the disk failed a read, write or sync
  Locked,    // another program holds the file
  Other,
};

// Opening, reading or writing the store failed; the message names the file and SQLite's reason.
class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const std::string& message, StoreFault fault = StoreFault::Other)
      : std::runtime_error(message), fault(fault) {}
  StoreFault Fault() const { return fault; }

 private:
  StoreFault fault;
};

// What OpenOrRecover did with a store it could not use.
struct StoreRecovery {
  std::string keptAs;             // where the old file lies now (its journal beside it, same name + "-journal")
  std::string reason;             // why it could not be used
  std::vector<std::string> keys;  // the keys whose values were carried into the new store
};

class KeyValueStore {
 public:
  // The key under which OpenOrRecover leaves its StoreRecovery (JSON), written together with the
  // values it carried, so that the news outlives a crash until someone deletes the key.
  static constexpr const char* kRecoveryKey = "Store.recovered";

  // Opens or creates the file, and any missing parent folders. A file that is damaged or not a
  // store throws StoreError (StoreFault::Damaged) and is left as it was.
  explicit KeyValueStore(std::string filePath);
  ~KeyValueStore();
  KeyValueStore(KeyValueStore&&) noexcept;
  KeyValueStore& operator=(KeyValueStore&&) noexcept;
  // A moved-from store may only be destroyed or assigned to; other calls throw StoreError.
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // Opens the store; one that is damaged or foreign is moved aside whole (with its journal),
  // never deleted, and what can still be read of it is carried into a new store at the path,
  // with a StoreRecovery under kRecoveryKey. Throws StoreError for every other trouble.
  static std::shared_ptr<KeyValueStore> OpenOrRecover(const std::string& filePath);

  bool HasKey(const std::string& key) const;
  std::optional<std::string> GetString(const std::string& key) const;
  // Durable once it returns: a crash afterwards keeps the value, a crash during it keeps the old one.
  void SetString(const std::string& key, const std::string& value);
  void DeleteKey(const std::string& key);
  // Several values set (a value) or deleted (nullopt) in one transaction: a crash or a failure
  // part way keeps every one of them as it was.
  using Change = std::pair<std::string, std::optional<std::string>>;
  void Write(const std::vector<Change>& changes);
  const std::string& Path() const;

 private:
  struct Connection;
  std::unique_ptr<Connection> connection;
};

// "device.sqlite" in the per-user data folder (SDL_GetPrefPath), e.g. ~/.local/share/BallGame/BallGame/.
std::string DefaultStorePath();
// The per-user data folder the store lives in, with no '/' at its end.
std::string DefaultDataFolder();

}  // namespace engine
