#pragma once
// The store's SQLite connections and statements: each connection prepares a statement once and
// keeps it; a Statement borrows it for one use and resets it on every exit, so that a failed
// step never leaves it open.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "server/Query.h"
#include "server/Store.h"

namespace dbserver {

struct StoreConnection {
  // The writer may create the file; readers open it as it is.
  StoreConnection(const std::string& path, bool writer);
  ~StoreConnection();
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;

  [[noreturn]] void Fail(const std::string& what) const;
  void Exec(const char* sql, const char* what);

  struct Prepared {
    sqlite3_stmt* statement = nullptr;
    bool inUse = false;
  };
  std::string path;
  sqlite3* db = nullptr;
  std::unordered_map<std::string, Prepared> statements;
};

class Statement {
 public:
  Statement(StoreConnection& connection, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int place, int64_t value);
  Statement& Bind(int place, const std::string& text);
  Statement& BindBlob(int place, const std::string& bytes);  // empty binds null
  // An order value takes three places: its rank, its number and its text.
  Statement& BindOrder(int place, const OrderValue& value);
  // True while there is a row; throws StoreError on a failure.
  bool Step();
  // Runs a statement that returns no row, ready to be bound again.
  void Run();

  int Int(int column) const { return sqlite3_column_int(statement, column); }
  int64_t Int64(int column) const { return sqlite3_column_int64(statement, column); }
  std::string Text(int column) const;
  // The three columns from `column` on, as BindOrder binds them.
  OrderValue Order(int column) const;

 private:
  void Ready();
  void Check(int result, const char* what) const;

  StoreConnection& connection;
  StoreConnection::Prepared* prepared = nullptr;  // null: `statement` is this one's own
  sqlite3_stmt* statement = nullptr;
  bool stepped = false;
};

// BEGIN IMMEDIATE, then COMMIT on Commit() or ROLLBACK when it goes without one.
class Transaction {
 public:
  explicit Transaction(StoreConnection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  StoreConnection& connection;
  bool open = true;
};

}  // namespace dbserver
