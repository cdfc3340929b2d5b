#include "server/Store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>

#include "server/ServerLog.h"
#include "server/StoreStatements.h"
#include "server/Value.h"

namespace dbserver {
namespace {

// 1: children by text key, read whole at start. 2: children by integer key with their sizes, and
// the indexes beside them.
constexpr int kSchemaVersion = 2;

// Read connections kept open for the next readers.
constexpr size_t kIdleReaders = 16;

// A missing or empty file is fine: SQLite makes a new database there.
bool HasDatabaseHeader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return true;
  char header[16] = {};
  in.read(header, sizeof header);
  return in.gcount() == 0 || (in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0);
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : "\n") + name;
  return out;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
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
    writer = std::make_unique<StoreConnection>(path, true);
    // WAL appends each commit to one file; FULL syncs that file before the commit returns, so an
    // answered write survives a power cut, not only a crash. Grouping many writes into each
    // commit pays for the sync. Checkpoints run by themselves every 1000 pages. Readers on
    // connections of their own read the last commit meanwhile.
    writer->Exec("PRAGMA journal_mode=WAL", "not a usable database");
    writer->Exec("PRAGMA synchronous=FULL", "cannot make writes durable");
    int version = 0;
    {
      Statement statement(*writer, "PRAGMA user_version");
      if (statement.Step()) version = statement.Int(0);
    }
    if (version > kSchemaVersion) throw StoreError("data file '" + path + "': made by a newer server");
    if (version < kSchemaVersion) Migrate(version);
  } catch (...) {
    writer.reset();
    ::close(lockFd);
    throw;
  }
}

Store::~Store() {
  idle.clear();
  writer.reset();
  ::close(lockFd);
}

void Store::Migrate(int version) {
  const auto start = std::chrono::steady_clock::now();
  Transaction transaction(*writer);
  if (version == 1) writer->Exec("ALTER TABLE children RENAME TO children_v1", "cannot move the old children aside");
  writer->Exec(
      "CREATE TABLE children (key INTEGER PRIMARY KEY, owner BLOB, bytes INTEGER NOT NULL, value TEXT NOT NULL);"
      // Sizes and keys alone, for what reads every key: far smaller than the rows with their texts.
      "CREATE INDEX children_sizes ON children (key, bytes);"
      "CREATE TABLE indexed (name INTEGER NOT NULL, key INTEGER NOT NULL, rank INTEGER NOT NULL, num REAL NOT NULL,"
      " str TEXT NOT NULL, PRIMARY KEY (name, key)) WITHOUT ROWID;"
      "CREATE INDEX indexed_order ON indexed (name, rank, num, str, key);"
      "CREATE TABLE settings (name TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;"
      // What an older file held that is no child of the root: kept, never served.
      "CREATE TABLE IF NOT EXISTS left_out (key TEXT, value TEXT, owner BLOB, reason TEXT NOT NULL)",
      "cannot create the tables");
  size_t moved = 0, leftOut = 0;
  if (version == 1) {
    Statement select(*writer, "SELECT key, value, owner FROM children_v1");
    Statement insert(*writer, "INSERT INTO children (key, owner, bytes, value) VALUES (?1, ?2, ?3, ?4)");
    Statement keep(*writer, "INSERT INTO left_out (key, value, owner, reason) VALUES (?1, ?2, ?3, ?4)");
    while (select.Step()) {
      const std::string key = select.Text(0), text = select.Text(1), owner = select.Text(2);
      std::string reason, stored;
      const auto number = IntegerKey(key);
      if (!number || *number < 0) {
        reason = "not a child of the root";
      } else {
        try {
          const Value tree = Normalize(ParseText(text, kMaxDepth + 1), 1);
          if (!tree.is_object()) throw BadValue("it is not an object");
          stored = Render(tree);
        } catch (const BadValue& e) {
          reason = std::string("cannot be read (") + e.what() + ")";
        }
      }
      if (!reason.empty()) {
        LogError("data file: the row " + Quote(key) + " " + reason + "; kept aside in the table left_out");
        keep.Bind(1, key).Bind(2, text).BindBlob(3, owner).Bind(4, reason).Run();
        ++leftOut;
        continue;
      }
      insert.Bind(1, int64_t{*number}).BindBlob(2, owner).Bind(3, static_cast<int64_t>(stored.size())).Bind(4, stored).Run();
      ++moved;
    }
    writer->Exec("DROP TABLE children_v1", "cannot drop the old children");
  }
  writer->Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), "cannot mark the file");
  transaction.Commit();
  if (version == 1)
    LogInfo("data file " + path + ": brought to the new layout: " + std::to_string(moved) + " children, " +
            std::to_string(leftOut) + " rows kept aside, in " + Seconds(Since(start)));
}

void Store::UseIndexes(const std::vector<std::string>& names, const IndexValues& valuesOf) {
  const std::string wanted = Joined(names);
  std::optional<std::string> held;
  {
    Statement select(*writer, "SELECT value FROM settings WHERE name = 'indexes'");
    if (select.Step()) held = select.Text(0);
  }
  indexCount = names.size();
  if (held == wanted) return;

  const auto start = std::chrono::steady_clock::now();
  Transaction transaction(*writer);
  writer->Exec("DELETE FROM indexed", "cannot clear the indexes");
  size_t children = 0;
  if (!names.empty()) {
    Statement select(*writer, "SELECT key, value FROM children ORDER BY key");
    Statement insert(*writer, "INSERT INTO indexed (name, key, rank, num, str) VALUES (?1, ?2, ?3, ?4, ?5)");
    while (select.Step()) {
      const int64_t key = select.Int64(0);
      const std::vector<OrderValue> values = valuesOf(std::to_string(key), select.Text(1));
      for (size_t i = 0; i < values.size() && i < names.size(); ++i)
        insert.Bind(1, static_cast<int64_t>(i)).Bind(2, key).BindOrder(3, values[i]).Run();
      ++children;
    }
  }
  Statement mark(*writer, "INSERT OR REPLACE INTO settings (name, value) VALUES ('indexes', ?1)");
  mark.Bind(1, wanted).Run();
  transaction.Commit();
  if (held || children)
    LogInfo("data file " + path + ": the indexes [" + wanted + "] made from " + std::to_string(children) +
            " children in " + Seconds(Since(start)) + (held ? " (the rules changed)" : ""));
}

std::optional<StoredChild> Store::Find(const std::string& key) {
  const auto number = IntegerKey(key);
  if (!number || *number < 0) return std::nullopt;
  Statement select(*writer, "SELECT value, owner FROM children WHERE key = ?1");
  select.Bind(1, int64_t{*number});
  if (!select.Step()) return std::nullopt;
  return StoredChild{key, select.Text(0), select.Text(1)};
}

void Store::Commit(const std::vector<ChildChange>& changes) {
  Transaction transaction(*writer);
  Statement upsert(*writer,
                   "INSERT INTO children (key, owner, bytes, value) VALUES (?1, ?2, ?3, ?4) "
                   "ON CONFLICT (key) DO UPDATE SET owner = excluded.owner, bytes = excluded.bytes, value = excluded.value");
  Statement remove(*writer, "DELETE FROM children WHERE key = ?1");
  // A value that stays as it was (most of a save's seven) writes nothing.
  Statement index(*writer,
                  "INSERT INTO indexed (name, key, rank, num, str) VALUES (?1, ?2, ?3, ?4, ?5) "
                  "ON CONFLICT (name, key) DO UPDATE SET rank = excluded.rank, num = excluded.num, str = excluded.str "
                  "WHERE (rank, num, str) IS NOT (excluded.rank, excluded.num, excluded.str)");
  Statement unindex(*writer, "DELETE FROM indexed WHERE name = ?1 AND key = ?2");
  for (const ChildChange& change : changes) {
    const auto number = IntegerKey(change.key);
    if (!number || *number < 0) throw StoreError("data file '" + path + "': '" + change.key + "' is not a child's key");
    const int64_t key = *number;
    if (change.text) {
      if (change.indexed.size() != indexCount)
        throw StoreError("data file '" + path + "': the change of '" + change.key + "' misses its index values");
      upsert.Bind(1, key).BindBlob(2, change.ownerHash).Bind(3, static_cast<int64_t>(change.text->size()))
          .Bind(4, *change.text).Run();
      for (size_t i = 0; i < indexCount; ++i)
        index.Bind(1, static_cast<int64_t>(i)).Bind(2, key).BindOrder(3, change.indexed[i]).Run();
    } else {
      remove.Bind(1, key).Run();
      for (size_t i = 0; i < indexCount; ++i) unindex.Bind(1, static_cast<int64_t>(i)).Bind(2, key).Run();
    }
  }
  transaction.Commit();
}

std::vector<StoredChild> Store::LoadAll() {
  Reader reader = Read();
  std::vector<StoredChild> rows;
  Statement select(*reader.connection, "SELECT key, value, owner FROM children ORDER BY key");
  while (select.Step()) rows.push_back({std::to_string(select.Int64(0)), select.Text(1), select.Text(2)});
  return rows;
}

Store::Reader Store::Read() {
  std::unique_ptr<StoreConnection> connection;
  {
    std::lock_guard lock(poolMutex);
    if (!idle.empty()) {
      connection = std::move(idle.back());
      idle.pop_back();
    }
  }
  if (!connection) connection = std::make_unique<StoreConnection>(path, false);
  return Reader(*this, std::move(connection));
}

void Store::Give(std::unique_ptr<StoreConnection> connection) {
  std::lock_guard lock(poolMutex);
  // A burst of readers (slow whole-root reads, each holding its own) leaves no crowd behind.
  if (idle.size() < kIdleReaders) idle.push_back(std::move(connection));
}

Store::Reader::Reader(Store& store, std::unique_ptr<StoreConnection> connection)
    : store(&store), connection(std::move(connection)) {}

Store::Reader::Reader(Reader&& other) noexcept
    : store(other.store), connection(std::move(other.connection)), inSnapshot(other.inSnapshot) {
  other.inSnapshot = false;
}

Store::Reader::~Reader() {
  if (!connection) return;
  try {
    EndSnapshot();
    store->Give(std::move(connection));
  } catch (const StoreError& e) {
    LogError(e.what());  // the connection goes with the reader
  }
}

void Store::Reader::BeginSnapshot() {
  if (inSnapshot) return;
  // A deferred transaction takes its snapshot at its first read: read once now.
  connection->Exec("BEGIN", "cannot start a read");
  inSnapshot = true;
  Statement(*connection, "SELECT 1 FROM settings LIMIT 1").Step();
}

void Store::Reader::EndSnapshot() {
  if (!inSnapshot) return;
  inSnapshot = false;
  connection->Exec("COMMIT", "cannot end a read");
}

std::optional<std::string> Store::Reader::Text(const std::string& key) {
  const auto number = IntegerKey(key);
  if (!number || *number < 0) return std::nullopt;
  Statement select(*connection, "SELECT value FROM children WHERE key = ?1");
  select.Bind(1, int64_t{*number});
  if (!select.Step()) return std::nullopt;
  return select.Text(0);
}

RootSummary Store::Reader::Summary() {
  Statement select(*connection,
                   "SELECT count(*), coalesce(max(key), -1), coalesce(sum(bytes), 0), coalesce(sum(length(key)), 0) "
                   "FROM children INDEXED BY children_sizes");
  RootSummary summary;
  if (select.Step())
    summary = {static_cast<uint64_t>(select.Int64(0)), select.Int64(1), static_cast<uint64_t>(select.Int64(2)),
               static_cast<uint64_t>(select.Int64(3))};
  return summary;
}

std::vector<std::pair<std::string, std::string>> Store::Reader::ChildrenAfter(int64_t after, size_t count) {
  Statement select(*connection, "SELECT key, value FROM children WHERE key > ?1 ORDER BY key LIMIT ?2");
  select.Bind(1, after).Bind(2, static_cast<int64_t>(count));
  std::vector<std::pair<std::string, std::string>> out;
  while (select.Step()) out.emplace_back(std::to_string(select.Int64(0)), select.Text(1));
  return out;
}

std::vector<int64_t> Store::Reader::KeysAfter(int64_t after, size_t count) {
  Statement select(*connection,
                   "SELECT key FROM children INDEXED BY children_sizes WHERE key > ?1 ORDER BY key LIMIT ?2");
  select.Bind(1, after).Bind(2, static_cast<int64_t>(count));
  std::vector<int64_t> out;
  while (select.Step()) out.push_back(select.Int64(0));
  return out;
}

namespace {

int64_t LimitOf(const Query& query) {
  const std::optional<size_t>& limit = query.limitToLast ? query.limitToLast : query.limitToFirst;
  if (!limit) return -1;  // SQLite's "no limit"
  return static_cast<int64_t>(std::min<size_t>(*limit, std::numeric_limits<int64_t>::max()));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> Store::Reader::ByKey(const Query& query) {
  // The root's keys are all numbers, and numbers come before every other key.
  constexpr int64_t kLowest = std::numeric_limits<int64_t>::min(), kHighest = std::numeric_limits<int64_t>::max();
  std::vector<std::pair<std::string, std::string>> out;
  if (query.startAt && query.startAt->rank != OrderValue::Number) return out;
  const int64_t from = query.startAt ? static_cast<int64_t>(query.startAt->number) : kLowest;
  const int64_t to = query.endAt && query.endAt->rank == OrderValue::Number ? static_cast<int64_t>(query.endAt->number)
                                                                              : kHighest;
  Statement select(*connection, query.limitToLast
                                    ? "SELECT key, value FROM children WHERE key >= ?1 AND key <= ?2 ORDER BY key DESC LIMIT ?3"
                                    : "SELECT key, value FROM children WHERE key >= ?1 AND key <= ?2 ORDER BY key LIMIT ?3");
  select.Bind(1, from).Bind(2, to).Bind(3, LimitOf(query));
  while (select.Step()) out.emplace_back(std::to_string(select.Int64(0)), select.Text(1));
  if (query.limitToLast) std::reverse(out.begin(), out.end());
  return out;
}

std::vector<Selected> Store::Reader::ByIndex(size_t index, const Query& query) {
  // Bounds below and above every value: ranks run from Null (0) to Object (5).
  OrderValue lowest, highest;
  lowest.rank = static_cast<OrderValue::Rank>(-1);
  highest.rank = static_cast<OrderValue::Rank>(99);
  Statement select(*connection,
                   query.limitToLast
                       ? "SELECT key, rank, num, str FROM indexed WHERE name = ?1 AND (rank, num, str) >= (?2, ?3, ?4) "
                         "AND (rank, num, str) <= (?5, ?6, ?7) ORDER BY rank DESC, num DESC, str DESC, key DESC LIMIT ?8"
                       : "SELECT key, rank, num, str FROM indexed WHERE name = ?1 AND (rank, num, str) >= (?2, ?3, ?4) "
                         "AND (rank, num, str) <= (?5, ?6, ?7) ORDER BY rank, num, str, key LIMIT ?8");
  select.Bind(1, static_cast<int64_t>(index))
      .BindOrder(2, query.startAt ? *query.startAt : lowest)
      .BindOrder(5, query.endAt ? *query.endAt : highest)
      .Bind(8, LimitOf(query));
  std::vector<Selected> out;
  while (select.Step()) out.push_back({std::to_string(select.Int64(0)), select.Order(1)});
  if (query.limitToLast) std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace dbserver
