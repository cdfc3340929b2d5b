#pragma once
// The database file: one SQLite row per child of the root, holding its text and the hash of its
// owner's secret. Changes are written in transactions that are on disk when Commit returns.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dbserver {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoredChild {
  std::string key;
  std::string text;
  std::string ownerHash;  // empty: no owner yet
};

struct ChildChange {
  std::string key;
  std::optional<std::string> text;  // nullopt deletes the child
  std::string ownerHash;
};

class Store {
 public:
  // Opens or creates the file. Only one server may use a file: a second one fails here, since each
  // keeps the whole tree in memory and would not see the other's writes.
  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& FilePath() const { return path; }
  std::vector<StoredChild> LoadAll();
  // All or nothing; throws StoreError after rolling back.
  void Commit(const std::vector<ChildChange>& changes);

 private:
  [[noreturn]] void Fail(const std::string& what);
  void Exec(const char* sql, const char* what);
  sqlite3_stmt* Prepare(const char* sql);

  std::string path;
  int lockFd = -1;
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
  sqlite3_stmt* remove = nullptr;
};

}  // namespace dbserver
