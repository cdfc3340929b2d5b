#include "server/Store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace dbserver {
namespace {

constexpr int kSchemaVersion = 1;

// A missing or empty file is fine: SQLite makes a new database there.
bool HasDatabaseHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  char header[16] = {};
  in.read(header, sizeof header);
  return in.gcount() == 0 || (in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0);
}

// Resets on every exit, so that a failed step never leaves a statement open.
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

std::string Column(sqlite3_stmt* statement, int column) {
  // Read the pointer first: asking for the size first may convert the value and move it.
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
  const int size = sqlite3_column_bytes(statement, column);
  return bytes ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

}  // namespace

Store::Store(const std::string& filePath) : path(filePath) {
  const std::string lockPath = path + ".lock";
  lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) throw StoreError("data file '" + path + "': cannot open " + lockPath + ": " + std::strerror(errno));
  if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(lockFd);
    throw StoreError("data file '" + path + "': " +
                     (error == EWOULDBLOCK ? std::string("another server is using it") : std::strerror(error)));
  }
  try {
    // SQLite takes a file shorter than a page for an empty database and writes over it.
    if (!HasDatabaseHeader(path)) throw StoreError("data file '" + path + "': not an SQLite database");
    // The file holds the owners' hashes: readable by the server's user alone. SQLite gives its
    // journal the file's own permissions.
    if (const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); made >= 0) ::close(made);
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      Fail("cannot open");
    sqlite3_extended_result_codes(db, 1);
    // Backups (sqlite3's .backup) read beside us; let them finish a step.
    sqlite3_busy_timeout(db, 5000);
    // WAL appends each commit to one file; FULL syncs that file before the commit returns, so an
    // answered write survives a power cut, not only a crash. Grouping many writes into each
    // commit pays for the sync. Checkpoints run by themselves every 1000 pages.
    Exec("PRAGMA journal_mode=WAL", "not a usable database");
    Exec("PRAGMA synchronous=FULL", "cannot make writes durable");
    sqlite3_stmt* version = Prepare("PRAGMA user_version");
    int stored = 0;
    {
      Step step(version);
      if (step.Run() == SQLITE_ROW) stored = sqlite3_column_int(version, 0);
    }
    sqlite3_finalize(version);
    if (stored > kSchemaVersion) throw StoreError("data file '" + path + "': made by a newer server");
    Exec("CREATE TABLE IF NOT EXISTS children (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, owner BLOB)",
         "cannot create the table");
    Exec("PRAGMA user_version=1", "cannot mark the file");
    upsert = Prepare(
        "INSERT INTO children (key, value, owner) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value, owner = excluded.owner");
    remove = Prepare("DELETE FROM children WHERE key = ?1");
  } catch (...) {
    sqlite3_finalize(upsert);
    sqlite3_finalize(remove);
    sqlite3_close_v2(db);
    ::close(lockFd);
    throw;
  }
}

Store::~Store() {
  sqlite3_finalize(upsert);
  sqlite3_finalize(remove);
  sqlite3_close_v2(db);
  ::close(lockFd);
}

void Store::Fail(const std::string& what) {
  throw StoreError("data file '" + path + "': " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void Store::Exec(const char* sql, const char* what) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(what);
}

sqlite3_stmt* Store::Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
    Fail("cannot prepare a statement");
  return statement;
}

std::vector<StoredChild> Store::LoadAll() {
  sqlite3_stmt* select = Prepare("SELECT key, value, owner FROM children");
  std::vector<StoredChild> children;
  int result;
  {
    Step step(select);
    while ((result = step.Run()) == SQLITE_ROW)
      children.push_back({Column(select, 0), Column(select, 1), Column(select, 2)});
  }
  sqlite3_finalize(select);
  if (result != SQLITE_DONE) Fail("cannot read the children");
  return children;
}

void Store::Commit(const std::vector<ChildChange>& changes) {
  Exec("BEGIN IMMEDIATE", "cannot start a transaction");
  try {
    for (const ChildChange& change : changes) {
      sqlite3_stmt* statement = change.text ? upsert : remove;
      Step step(statement);
      bool bound = sqlite3_bind_text(statement, 1, change.key.data(), static_cast<int>(change.key.size()),
                                     SQLITE_STATIC) == SQLITE_OK;
      if (change.text) {
        bound = bound && sqlite3_bind_text64(statement, 2, change.text->data(), change.text->size(), SQLITE_STATIC,
                                             SQLITE_UTF8) == SQLITE_OK;
        bound = bound && (change.ownerHash.empty()
                              ? sqlite3_bind_null(statement, 3)
                              : sqlite3_bind_blob64(statement, 3, change.ownerHash.data(), change.ownerHash.size(),
                                                    SQLITE_STATIC)) == SQLITE_OK;
      }
      if (!bound) Fail("cannot bind a change of '" + change.key + "'");
      if (step.Run() != SQLITE_DONE) Fail("cannot write '" + change.key + "'");
    }
    Exec("COMMIT", "cannot commit");
  } catch (...) {
    // After a failed COMMIT SQLite may already have rolled back; a second rollback is harmless.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace dbserver
