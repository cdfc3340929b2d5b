// Recovery of a device store that cannot be used: the old files are moved aside, never deleted,
// and what SQLite can still read of them is carried into a new store.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/services/KeyValueStore.h"
#include "platform/services/StoreFiles.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Entries = std::map<std::string, std::string>;

// The files SQLite may keep beside a database.
constexpr std::array<const char*, 3> kSiblings = {"-journal", "-wal", "-shm"};

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

void RemoveFileSet(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
  for (const char* sibling : kSiblings) fs::remove(path + sibling, ignored);
}

void Rename(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (error)
    throw StoreError("device store: cannot move '" + from + "' to '" + to + "': " + error.message(),
                     error == std::errc::no_space_on_device ? StoreFault::Full : StoreFault::ReadOnly);
}

// Renames are durable only once their folder is synced.
void SyncFolder(const std::string& path) {
  const std::string folder = fs::path(path).parent_path().empty() ? "." : fs::path(path).parent_path().string();
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "FILE.damaged-20270102-224551", or with "-2", "-3" … when that name is taken.
std::string AsideName(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".damaged-" + stamp;
  std::string name = base;
  for (int n = 2; Exists(name) || Exists(name + "-journal") || Exists(name + "-wal"); ++n)
    name = base + "-" + std::to_string(n);
  return name;
}

// The rows of the entries table that can be read, by a scan from each end: a damaged page stops
// a scan, and the other scan still reaches the rows beyond it. The first reading of a key wins.
void ReadRows(sqlite3* db, Entries& entries) {
  for (const char* sql : {"SELECT key, value FROM entries", "SELECT key, value FROM entries ORDER BY rowid DESC"}) {
    sqlite3_stmt* scan = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &scan, nullptr) != SQLITE_OK) {
      sqlite3_finalize(scan);
      return;
    }
    while (sqlite3_step(scan) == SQLITE_ROW) {
      if (sqlite3_column_type(scan, 0) != SQLITE_TEXT) continue;
      const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(scan, 0));
      const int keySize = sqlite3_column_bytes(scan, 0);
      const auto* value = static_cast<const char*>(sqlite3_column_blob(scan, 1));
      const int valueSize = sqlite3_column_bytes(scan, 1);
      entries.try_emplace(std::string(key, static_cast<size_t>(keySize)),
                          value ? std::string(value, static_cast<size_t>(valueSize)) : std::string());
    }
    sqlite3_finalize(scan);
  }
}

// Reads one image of the file in memory, read-only: nothing of it is ever written back.
Entries ReadImage(std::string image, size_t pageSize) {
  Entries entries;
  if (pageSize > 0 && image.size() % pageSize != 0) image.resize((image.size() / pageSize + 1) * pageSize, '\0');
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return entries;
  }
  auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
  if (buffer) {
    std::memcpy(buffer, image.data(), image.size());
    const auto size = static_cast<sqlite3_int64>(image.size());
    // The schema is trusted as found and the page count in the header may exceed the file (a
    // truncated one): writable_schema lets SQLite read what the file still holds.
    if (sqlite3_deserialize(db, "main", buffer, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) == SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr) == SQLITE_OK)
      ReadRows(db, entries);
  }
  sqlite3_close(db);
  return entries;
}

// A database header of the given page size that lets SQLite take the page count from the file.
void WriteHeader(std::string& image, size_t pageSize) {
  unsigned char header[100] = {};
  std::memcpy(header, "SQLite format 3", 16);
  header[16] = static_cast<unsigned char>((pageSize >> 8) & 0xff);
  header[17] = static_cast<unsigned char>(pageSize & 0xff);  // 65536 is written as 1
  if (pageSize == 65536) header[16] = 0, header[17] = 1;
  header[18] = header[19] = 1;  // rollback journal
  header[21] = 64, header[22] = 32, header[23] = 32;
  header[47] = 4;  // schema format
  header[59] = 1;  // UTF-8
  std::memcpy(image.data(), header, sizeof header);
}

// What can be read of a damaged file: as it is, and with a new header for each page size (a
// zeroed or overwritten header hides pages that are still whole).
Entries Salvage(const std::string& bytes) {
  Entries best;
  if (bytes.size() < 512) return best;
  auto consider = [&](Entries found) {
    if (found.size() > best.size()) best = std::move(found);
  };
  if (std::memcmp(bytes.data(), "SQLite format 3", 16) == 0) consider(ReadImage(bytes, 0));
  for (size_t pageSize = 512; pageSize <= 65536; pageSize *= 2) {
    if (bytes.size() < pageSize) break;
    std::string image = bytes;
    WriteHeader(image, pageSize);
    consider(ReadImage(std::move(image), pageSize));
  }
  return best;
}

// Whether the store opens once its journal is rolled back, tried on copies so that the file and
// its journal stay as found should the journal not be the file's own.
std::string TrialOpen(const std::string& path) {
  const std::string trial = path + ".trial";
  RemoveFileSet(trial);
  std::string damage;
  try {
    std::error_code error;
    fs::copy_file(path, trial, error);
    if (!error) fs::copy_file(path + "-journal", trial + "-journal", error);
    if (!error) KeyValueStore{trial};
  } catch (const StoreError& e) {
    if (e.Fault() == StoreFault::Damaged) damage = std::string(e.what()) + " (once its journal is rolled back)";
  }
  RemoveFileSet(trial);
  return damage;
}

void Recover(const std::string& path, const std::string& reason) {
  std::error_code error;
  const Entries entries = fs::is_regular_file(path, error) ? Salvage(ReadAll(path)) : Entries();
  StoreRecovery report{fs::absolute(AsideName(path)).string(), reason, {}};
  const std::string fresh = path + ".recovering";
  RemoveFileSet(fresh);
  {
    KeyValueStore store(fresh);
    for (const auto& [key, value] : entries) {
      if (key == KeyValueStore::kRecoveryKey) continue;
      store.SetString(key, value);
      report.keys.push_back(key);
    }
    store.SetString(KeyValueStore::kRecoveryKey,
                    nlohmann::ordered_json{{"keptAs", report.keptAs}, {"reason", report.reason}, {"keys", report.keys}}
                        .dump());
  }
  // The old file's journal and log go first, so that none of them is ever beside the new file.
  for (const char* sibling : {"-journal", "-wal"})
    if (Exists(path + sibling)) Rename(path + sibling, report.keptAs + sibling);
  fs::remove(path + "-shm", error);
  if (Exists(path)) Rename(path, report.keptAs);
  Rename(fresh, path);
  SyncFolder(path);
}

}  // namespace

void FinishInterruptedRecovery(const std::string& path) {
  const std::string fresh = path + ".recovering";
  if (Exists(path) || !Exists(fresh)) return;
  if (Exists(fresh + "-journal")) Rename(fresh + "-journal", path + "-journal");
  Rename(fresh, path);
  SyncFolder(path);
}

std::shared_ptr<KeyValueStore> KeyValueStore::OpenOrRecover(const std::string& filePath) {
  FinishInterruptedRecovery(filePath);
  if (Exists(filePath)) {
    RemoveFileSet(filePath + ".recovering");
    RemoveFileSet(filePath + ".trial");
  }
  std::string damage;
  std::error_code error;
  // The store never runs in WAL mode: a log beside it came from another file.
  if (Exists(filePath + "-wal"))
    damage = "device store '" + filePath + "': a write-ahead log of another database lies beside it";
  else if (fs::is_regular_file(filePath, error) && Exists(filePath + "-journal"))
    damage = TrialOpen(filePath);
  if (damage.empty()) {
    try {
      return std::make_shared<KeyValueStore>(filePath);
    } catch (const StoreError& e) {
      if (e.Fault() != StoreFault::Damaged) throw;
      damage = e.what();
    }
  }
  Recover(filePath, damage);
  return std::make_shared<KeyValueStore>(filePath);
}

}  // namespace engine
