#pragma once
// The database file: one SQLite row per child of the root (its text, its size and the hash of its
// owner's secret) and, beside them, each child's value in every index the rules declare at the
// root, written in the same transaction as the child. An ordered, limited query is then a range
// read of an SQLite index that touches only the rows it returns, and nothing of the tree needs to
// be held in memory.
//
// The committing thread writes through one connection. Reads borrow connections of their own
// (WAL mode): they see the last commit and never wait for one being written.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/Query.h"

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
  std::vector<OrderValue> indexed;  // with a text: its value in each index, in the store's index order
};

// What a read of the whole root needs before its first byte.
struct RootSummary {
  uint64_t count = 0;
  int64_t largestKey = -1;
  uint64_t textBytes = 0;  // the children's texts together
  uint64_t keyDigits = 0;  // the characters of their keys together
};

// One SQLite connection to the file with its prepared statements (StoreStatements.h).
struct StoreConnection;

class Store {
 public:
  // A read connection borrowed from the store, given back when it goes. Each call reads the last
  // commit; inside a Snapshot every call reads the same one.
  class Reader {
   public:
    ~Reader();
    Reader(Reader&& other) noexcept;
    Reader& operator=(Reader&&) = delete;

    // Until EndSnapshot (or the reader goes), every read sees the same commit.
    void BeginSnapshot();
    void EndSnapshot();

    std::optional<std::string> Text(const std::string& key);
    RootSummary Summary();
    // Up to `count` children with keys above `after` (-1: from the first), in key order.
    std::vector<std::pair<std::string, std::string>> ChildrenAfter(int64_t after, size_t count);
    // Up to `count` keys above `after`, in key order.
    std::vector<int64_t> KeysAfter(int64_t after, size_t count);
    // The children a query ordered by key selects, with their texts, in key order.
    std::vector<std::pair<std::string, std::string>> ByKey(const Query& query);
    // The children a query ordered by index `index` (its place in the store's index order) selects.
    std::vector<Selected> ByIndex(size_t index, const Query& query);

   private:
    friend class Store;
    Reader(Store& store, std::unique_ptr<StoreConnection> connection);
    Store* store;
    std::unique_ptr<StoreConnection> connection;
    bool inSnapshot = false;
  };

  // Opens or creates the file, bringing a file of an older layout to this one (logged). Only one
  // server may use a file: a second one fails here, since its writes would not be seen by the
  // first one's listeners.
  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& FilePath() const { return path; }
  Reader Read();

  using IndexValues = std::function<std::vector<OrderValue>(const std::string& key, const std::string& text)>;
  // The file's indexes become the ones named `names`, in this order. When the file holds others
  // (a rules file that changed, or a file of an older layout) they are made again from every
  // child with `valuesOf`, in one transaction, and logged.
  void UseIndexes(const std::vector<std::string>& names, const IndexValues& valuesOf);

  // The committing thread's: the child as the last commit left it, and the changes, all or
  // nothing (throws StoreError after rolling back), on disk when Commit returns.
  std::optional<StoredChild> Find(const std::string& key);
  void Commit(const std::vector<ChildChange>& changes);

  // Every child, in key order (for checks and tests: it reads them all).
  std::vector<StoredChild> LoadAll();

 private:
  void Migrate(int version);
  void Give(std::unique_ptr<StoreConnection> connection);

  std::string path;
  int lockFd = -1;
  std::unique_ptr<StoreConnection> writer;
  size_t indexCount = 0;
  std::mutex poolMutex;
  std::vector<std::unique_ptr<StoreConnection>> idle;
};

}  // namespace dbserver
