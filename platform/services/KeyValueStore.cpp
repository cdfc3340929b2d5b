#include "platform/services/KeyValueStore.h"

#include <SDL.h>
#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "platform/core/Log.h"
#include "platform/services/StoreFiles.h"

namespace engine {
namespace {

// Another copy of the game may hold the lock for a moment; waiting longer would freeze the frame.
constexpr int kBusyTimeoutMs = 1000;

StoreFault FaultOf(sqlite3* db) {
  if (!db) return StoreFault::Other;
  const int system = sqlite3_system_errno(db);
  if (system == ENOSPC || system == EDQUOT) return StoreFault::Full;
  switch (sqlite3_errcode(db) & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return StoreFault::Damaged;
    case SQLITE_FULL: return StoreFault::Full;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: return StoreFault::ReadOnly;
    case SQLITE_IOERR: return StoreFault::Disk;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return StoreFault::Locked;
    default: return StoreFault::Other;
  }
}

// `otherwise` names the fault when SQLite's own code says nothing more telling (a statement that
// cannot be prepared on a file we opened means a table of another shape: a foreign file).
[[noreturn]] void Fail(const std::string& path, const std::string& what, sqlite3* db,
                       StoreFault otherwise = StoreFault::Other) {
  StoreFault fault = FaultOf(db);
  if (fault == StoreFault::Other) fault = otherwise;
  throw StoreError("device store '" + path + "': " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"),
                   fault);
}

// A missing or empty file is fine: SQLite makes a new database there.
bool HasDatabaseHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  char header[16] = {};
  in.read(header, sizeof header);
  return in.gcount() == 0 || (in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0);
}

}  // namespace

struct KeyValueStore::Connection {
  std::string path;
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* set = nullptr;
  sqlite3_stmt* remove = nullptr;

  ~Connection() {
    sqlite3_finalize(get);
    sqlite3_finalize(set);
    sqlite3_finalize(remove);
    sqlite3_close_v2(db);
  }

  void Exec(const char* sql, const char* what, StoreFault otherwise = StoreFault::Other) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(path, what, db, otherwise);
  }

  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
      Fail(path, "cannot prepare a statement", db, StoreFault::Damaged);
    return statement;
  }

  // Reads every page once: damage in pages that start-up never touches (an index, a value not
  // read yet) shows now, not in the middle of a later save.
  void CheckPages() {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr) != SQLITE_OK)
      Fail(path, "cannot check the file", db, StoreFault::Damaged);
    const int result = sqlite3_step(check);
    std::string verdict;
    if (result == SQLITE_ROW)
      if (const unsigned char* text = sqlite3_column_text(check, 0)) verdict = reinterpret_cast<const char*>(text);
    sqlite3_finalize(check);
    if (result != SQLITE_ROW) Fail(path, "cannot check the file", db, StoreFault::Damaged);
    if (verdict != "ok")
      throw StoreError("device store '" + path + "': database disk image is malformed: " + verdict,
                       StoreFault::Damaged);
  }

  void BindKey(sqlite3_stmt* statement, const std::string& key) {
    if (sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      Fail(path, "cannot bind a key", db);
  }
};

namespace {

// Resets on every exit so a failed step never leaves a statement holding a read lock.
class Step {
 public:
  explicit Step(sqlite3_stmt* s) : statement(s) {}
  ~Step() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
  }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;
  int Run() { return sqlite3_step(statement); }

 private:
  sqlite3_stmt* statement;
};

}  // namespace

KeyValueStore::KeyValueStore(std::string filePath) : connection(std::make_unique<Connection>()) {
  Connection& c = *connection;
  c.path = std::move(filePath);

  const std::filesystem::path parent = std::filesystem::path(c.path).parent_path();
  std::error_code error;
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  if (error)
    throw StoreError("device store '" + c.path + "': cannot create its folder: " + error.message(),
                     error == std::errc::no_space_on_device ? StoreFault::Full : StoreFault::ReadOnly);
  FinishInterruptedRecovery(c.path);

  if (std::filesystem::is_directory(c.path, error))
    throw StoreError("device store '" + c.path + "': a folder stands where the file should be", StoreFault::Damaged);
  // SQLite takes a file shorter than a page for an empty database and writes over it.
  if (!HasDatabaseHeader(c.path))
    throw StoreError("device store '" + c.path + "': file is not a database (no SQLite header)", StoreFault::Damaged);

  const int opened = sqlite3_open_v2(c.path.c_str(), &c.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (opened != SQLITE_OK) Fail(c.path, "cannot open", c.db);
  sqlite3_extended_result_codes(c.db, 1);
  sqlite3_busy_timeout(c.db, kBusyTimeoutMs);

  // Rollback journal rather than WAL: the store stays one file at rest and needs no shared-memory
  // file (not every phone file system maps one); saves are rare, so WAL's speed buys nothing.
  // These are the first reads of the file, so a damaged or foreign file fails here.
  c.Exec("PRAGMA journal_mode=DELETE", "not a usable database", StoreFault::Damaged);
  c.Exec("PRAGMA synchronous=FULL", "cannot make writes durable");
  c.Exec("CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)",
         "cannot create the table");
  c.CheckPages();
  c.get = c.Prepare("SELECT value FROM entries WHERE key = ?1");
  c.set = c.Prepare(
      "INSERT INTO entries (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  c.remove = c.Prepare("DELETE FROM entries WHERE key = ?1");
}

KeyValueStore::~KeyValueStore() = default;
KeyValueStore::KeyValueStore(KeyValueStore&&) noexcept = default;
KeyValueStore& KeyValueStore::operator=(KeyValueStore&&) noexcept = default;

const std::string& KeyValueStore::Path() const {
  if (!connection) throw StoreError("device store: used after being moved from");
  return connection->path;
}

bool KeyValueStore::HasKey(const std::string& key) const { return GetString(key).has_value(); }

std::optional<std::string> KeyValueStore::GetString(const std::string& key) const {
  if (!connection) throw StoreError("device store: used after being moved from");
  Connection& c = *connection;
  Step step(c.get);
  c.BindKey(c.get, key);
  const int result = step.Run();
  if (result == SQLITE_DONE) return std::nullopt;
  if (result != SQLITE_ROW) Fail(c.path, "cannot read '" + key + "'", c.db);
  // Read the pointer first: asking for the size first may convert the value and move it.
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(c.get, 0));
  const int size = sqlite3_column_bytes(c.get, 0);
  return bytes ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

void KeyValueStore::SetString(const std::string& key, const std::string& value) {
  if (!connection) throw StoreError("device store: used after being moved from");
  Connection& c = *connection;
  Step step(c.set);
  c.BindKey(c.set, key);
  // A blob keeps every byte as given, whatever the text's encoding.
  if (sqlite3_bind_blob64(c.set, 2, value.data(), value.size(), SQLITE_TRANSIENT) != SQLITE_OK)
    Fail(c.path, "cannot bind the value of '" + key + "'", c.db);
  if (step.Run() != SQLITE_DONE) Fail(c.path, "cannot write '" + key + "'", c.db);
}

void KeyValueStore::DeleteKey(const std::string& key) {
  if (!connection) throw StoreError("device store: used after being moved from");
  Connection& c = *connection;
  Step step(c.remove);
  c.BindKey(c.remove, key);
  if (step.Run() != SQLITE_DONE) Fail(c.path, "cannot delete '" + key + "'", c.db);
}

void KeyValueStore::Write(const std::vector<Change>& changes) {
  if (!connection) throw StoreError("device store: used after being moved from");
  Connection& c = *connection;
  c.Exec("BEGIN IMMEDIATE", "cannot begin a write");
  try {
    for (const auto& [key, value] : changes) value ? SetString(key, *value) : DeleteKey(key);
    c.Exec("COMMIT", "cannot commit a write");
  } catch (...) {
    // A failed COMMIT may already have ended the transaction; ROLLBACK then does nothing.
    sqlite3_exec(c.db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::string DefaultStorePath() { return DefaultDataFolder() + "/device.sqlite"; }

namespace {

// Each different trouble with the data folder is told once, however often the folder is asked for.
void TellOnce(Log::Level level, const std::string& text) {
  static std::mutex mutex;
  static std::set<std::string> told;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!told.insert(text).second) return;
  level == Log::Level::Error ? Log::Error(text) : Log::Warning(text);
}

// HOME, or the home the user database gives when HOME is not set.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return "";
}

}  // namespace

std::string DefaultDataFolder() {
  if (char* folder = SDL_GetPrefPath("BallGame", "BallGame")) {
    std::string path(folder);
    SDL_free(folder);
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path;
  }
  // The folder SDL would have chosen without XDG_DATA_HOME (it nests the organisation and the
  // application), so the save is found again whichever way it was located.
  const std::string why = SDL_GetError();
  const std::string home = HomeFolder();
  if (home.empty()) {
    // Never the current folder: wherever the game was started from is no place for a save.
    const std::string temporary =
        (std::filesystem::temp_directory_path() / ("BallGame-" + std::to_string(getuid()))).string();
    TellOnce(Log::Level::Error, "No per-user data folder (" + why + ", and the user has no home folder); the save lives in " +
                                    temporary + " and may not outlive a restart");
    return temporary;
  }
  const std::string fallback = home + "/.local/share/BallGame/BallGame";
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    TellOnce(Log::Level::Warning, std::string("The data folder under XDG_DATA_HOME (") + xdg +
                                      "/BallGame/BallGame) cannot be made (" + why + "); the save lives in " + fallback);
  return fallback;
}

}  // namespace engine
