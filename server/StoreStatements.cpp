#include "server/StoreStatements.h"

namespace dbserver {
namespace {

// Each connection's page cache, in KiB. Readers may be many (a slow whole-root read holds one)
// and read little each; the writer keeps the upper pages of the children's and the indexes'
// trees, which every save passes through. The system's own cache keeps more of the file.
constexpr int kReaderCacheKiB = 128, kWriterCacheKiB = 32768;

}  // namespace

StoreConnection::StoreConnection(const std::string& filePath, bool writer) : path(filePath) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (writer ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    const std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw StoreError("data file '" + path + "': cannot open: " + why);
  }
  sqlite3_extended_result_codes(db, 1);
  // Backups (sqlite3's .backup) read beside us; let them finish a step.
  sqlite3_busy_timeout(db, 5000);
  const int cache = writer ? kWriterCacheKiB : kReaderCacheKiB;
  Exec(("PRAGMA cache_size=-" + std::to_string(cache)).c_str(), "cannot size the cache");
}

StoreConnection::~StoreConnection() {
  for (auto& [sql, prepared] : statements) sqlite3_finalize(prepared.statement);
  sqlite3_close_v2(db);
}

void StoreConnection::Fail(const std::string& what) const {
  throw StoreError("data file '" + path + "': " + what + ": " + sqlite3_errmsg(db));
}

void StoreConnection::Exec(const char* sql, const char* what) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(what);
}

Statement::Statement(StoreConnection& connection, const char* sql) : connection(connection) {
  auto [it, made] = connection.statements.try_emplace(sql);
  if (!it->second.inUse) prepared = &it->second;
  sqlite3_stmt** into = prepared ? &prepared->statement : &statement;
  if (!*into && sqlite3_prepare_v3(connection.db, sql, -1, prepared ? SQLITE_PREPARE_PERSISTENT : 0, into,
                                   nullptr) != SQLITE_OK) {
    if (made) connection.statements.erase(it);
    connection.Fail("cannot prepare a statement");
  }
  if (prepared) {
    prepared->inUse = true;
    statement = prepared->statement;
  }
}

Statement::~Statement() {
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (prepared) prepared->inUse = false;
  else sqlite3_finalize(statement);
}

void Statement::Ready() {
  if (!stepped) return;
  sqlite3_reset(statement);
  stepped = false;
}

void Statement::Check(int result, const char* what) const {
  if (result != SQLITE_OK) connection.Fail(what);
}

Statement& Statement::Bind(int place, int64_t value) {
  Ready();
  Check(sqlite3_bind_int64(statement, place, value), "cannot bind a number");
  return *this;
}

Statement& Statement::Bind(int place, const std::string& text) {
  Ready();
  Check(sqlite3_bind_text64(statement, place, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8),
        "cannot bind a text");
  return *this;
}

Statement& Statement::BindBlob(int place, const std::string& bytes) {
  Ready();
  Check(bytes.empty() ? sqlite3_bind_null(statement, place)
                      : sqlite3_bind_blob64(statement, place, bytes.data(), bytes.size(), SQLITE_STATIC),
        "cannot bind bytes");
  return *this;
}

Statement& Statement::BindOrder(int place, const OrderValue& value) {
  Bind(place, static_cast<int64_t>(value.rank));
  Check(sqlite3_bind_double(statement, place + 1, value.rank == OrderValue::Number ? value.number : 0.0),
        "cannot bind a number");
  // Texts of other ranks are bound empty: every row then compares by rank, number, text alone.
  static const std::string kNone;
  return Bind(place + 2, value.rank == OrderValue::String ? value.text : kNone);
}

bool Statement::Step() {
  Ready();
  const int result = sqlite3_step(statement);
  if (result == SQLITE_ROW) return true;
  stepped = true;
  if (result != SQLITE_DONE) connection.Fail("cannot read or write");
  return false;
}

void Statement::Run() {
  while (Step()) {
  }
  sqlite3_reset(statement);
  stepped = false;
}

std::string Statement::Text(int column) const {
  // Read the pointer first: asking for the size first may convert the value and move it.
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
  const int size = sqlite3_column_bytes(statement, column);
  return bytes ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

OrderValue Statement::Order(int column) const {
  OrderValue value;
  value.rank = static_cast<OrderValue::Rank>(Int(column));
  if (value.rank == OrderValue::Number) value.number = sqlite3_column_double(statement, column + 1);
  if (value.rank == OrderValue::String) value.text = Text(column + 2);
  return value;
}

Transaction::Transaction(StoreConnection& connection) : connection(connection) {
  connection.Exec("BEGIN IMMEDIATE", "cannot start a transaction");
}

Transaction::~Transaction() {
  // After a failed COMMIT SQLite may already have rolled back; a second rollback is harmless.
  if (open) sqlite3_exec(connection.db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
  connection.Exec("COMMIT", "cannot commit");
  open = false;
}

}  // namespace dbserver
