#pragma once
// The device key/value store: one SQLite file, every write committed on its own.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace engine {

// Opening, reading or writing the store failed; the message names the file and SQLite's reason.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KeyValueStore {
 public:
  // Opens or creates the file, and any missing parent folders.
  explicit KeyValueStore(std::string filePath);
  ~KeyValueStore();
  KeyValueStore(KeyValueStore&&) noexcept;
  KeyValueStore& operator=(KeyValueStore&&) noexcept;
  // A moved-from store may only be destroyed or assigned to; other calls throw StoreError.
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  bool HasKey(const std::string& key) const;
  std::optional<std::string> GetString(const std::string& key) const;
  // Durable once it returns: a crash afterwards keeps the value, a crash during it keeps the old one.
  void SetString(const std::string& key, const std::string& value);
  void DeleteKey(const std::string& key);

 private:
  struct Connection;
  std::unique_ptr<Connection> connection;
};

// "device.sqlite" in the per-user data folder (SDL_GetPrefPath), e.g. ~/.local/share/BallGame/BallGame/.
std::string DefaultStorePath();
// The per-user data folder the store lives in, with no '/' at its end.
std::string DefaultDataFolder();

}  // namespace engine
