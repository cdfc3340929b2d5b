#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/KeyValueStore.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/FailingDisk.h"

namespace engine {
namespace {

using engine_test::TempFolder;
namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs SQL on the file through a connection of its own, as another program would.
class RawConnection {
 public:
  explicit RawConnection(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  }
  ~RawConnection() { sqlite3_close(db); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db); }

 private:
  sqlite3* db = nullptr;
};

struct Entry {
  std::string key;
  std::string value;
};

std::vector<Entry> Entries() {
  std::string large(1 << 20, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 % 256);
  return {
      {"Save", R"({"name":"Username-123","stars":3})"},
      {"empty", ""},
      {"", "value under the empty key"},
      {"bytes", std::string("a\0b\xff\x01", 5)},
      {"'); DROP TABLE entries; --", "x' OR '1'='1"},
      {"ключ ✓", "значение"},
      {"large", large},
  };
}

TEST(KeyValueStore, KeepsValuesAcrossCloseAndReopen) {
  TempFolder folder;
  const std::string path = folder / "device.sqlite";
  {
    KeyValueStore store(path);
    for (const auto& e : Entries()) store.SetString(e.key, "old " + e.value);
    for (const auto& e : Entries()) store.SetString(e.key, e.value);
    store.SetString("gone", "soon");
    store.DeleteKey("gone");
    store.DeleteKey("never there");
  }
  const KeyValueStore store(path);
  for (const auto& e : Entries()) {
    SCOPED_TRACE("key '" + e.key + "'");
    EXPECT_TRUE(store.HasKey(e.key));
    EXPECT_EQ(store.GetString(e.key), e.value);
  }
  EXPECT_FALSE(store.HasKey("gone"));
  EXPECT_EQ(store.GetString("gone"), std::nullopt);
  EXPECT_FALSE(store.HasKey("save")) << "keys are case sensitive";
}

TEST(KeyValueStore, EverySetIsCommittedAtOnce) {
  TempFolder folder;
  const std::string path = folder / "device.sqlite";
  KeyValueStore writer(path);
  writer.SetString("Save", "1");
  const KeyValueStore reader(path);
  EXPECT_EQ(reader.GetString("Save"), "1");
  writer.SetString("Save", "2");
  EXPECT_EQ(reader.GetString("Save"), "2");
  writer.DeleteKey("Save");
  EXPECT_FALSE(reader.HasKey("Save"));
}

TEST(KeyValueStore, MovesItsFileAlong) {
  TempFolder folder;
  KeyValueStore first(folder / "first.sqlite");
  KeyValueStore second(folder / "second.sqlite");
  first.SetString("k", "first");
  second.SetString("k", "second");

  KeyValueStore moved(std::move(first));
  EXPECT_EQ(moved.GetString("k"), "first");
  EXPECT_THROW(first.GetString("k"), StoreError);  // NOLINT(bugprone-use-after-move)

  moved = std::move(second);
  EXPECT_EQ(moved.GetString("k"), "second");
  moved.SetString("k", "written after the move");
  EXPECT_EQ(KeyValueStore(folder / "second.sqlite").GetString("k"), "written after the move");
  EXPECT_EQ(KeyValueStore(folder / "first.sqlite").GetString("k"), "first");
}

TEST(KeyValueStore, CreatesMissingParentFolders) {
  TempFolder folder;
  const std::string path = folder / "a/b/c/device.sqlite";
  KeyValueStore(path).SetString("k", "v");
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(KeyValueStore(path).GetString("k"), "v");
}

TEST(KeyValueStore, EmptyFileBecomesANewStore) {
  TempFolder folder;
  const std::string path = folder / "device.sqlite";
  WriteBytes(path, "");
  KeyValueStore(path).SetString("k", "v");
  EXPECT_EQ(KeyValueStore(path).GetString("k"), "v");
}

TEST(KeyValueStore, OpenFailureNamesTheFile) {
  TempFolder folder;
  WriteBytes(folder / "plain-file", "x");
  fs::create_directory(folder / "a-folder");
  for (const std::string& path : {folder / "a-folder", folder / "plain-file/device.sqlite"}) {
    SCOPED_TRACE(path);
    try {
      KeyValueStore store(path);
      ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

TEST(KeyValueStore, DamagedOrForeignFileGivesStoreErrorAndIsLeftAlone) {
  std::mt19937 random(7);
  const auto randomBytes = [&](size_t size) {
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"one random byte", randomBytes(1)},
      {"a short text", "not a database"},
      {"a page of random bytes", randomBytes(4096)},
      {"many random bytes", randomBytes(100000)},
      {"an SQLite header over random bytes", std::string("SQLite format 3\0", 16) + randomBytes(8192)},
      {"a JSON text", R"({"name":"Username-123","stars":3})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder / "device.sqlite";
    WriteBytes(path, c.bytes);
    try {
      KeyValueStore store(path);
      ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_TRUE(message.find("not a database") != std::string::npos ||
                  message.find("malformed") != std::string::npos)
          << message;
    }
    EXPECT_TRUE(ReadBytes(path) == c.bytes) << "a file we cannot read must not be overwritten";
  }
}

TEST(KeyValueStore, DatabaseOfAnotherShapeGivesStoreError) {
  TempFolder folder;
  const std::string path = folder / "device.sqlite";
  RawConnection(path).Exec("CREATE TABLE entries (id INTEGER PRIMARY KEY)");
  EXPECT_THROW(KeyValueStore store(path), StoreError);
}

TEST(KeyValueStore, WriteFailureThrowsAndKeepsTheOldValue) {
  TempFolder folder;
  const std::string path = folder / "device.sqlite";
  KeyValueStore store(path);
  store.SetString("Save", "old");
  RawConnection other(path);
  other.Exec("BEGIN EXCLUSIVE");
  try {
    store.SetString("Save", "new");
    ADD_FAILURE() << "wrote past another program's lock";
  } catch (const StoreError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("locked"), std::string::npos) << message;
  }
  other.Exec("ROLLBACK");
  EXPECT_EQ(store.GetString("Save"), "old");
  store.SetString("Save", "new");
  EXPECT_EQ(store.GetString("Save"), "new");
}

TEST(KeyValueStore, AWriteOfSeveralValuesLandsWholeOrNotAtAll) {
  TempFolder folder;
  const std::string path = folder / "device.sqlite";
  engine_test::FailingDisk disk;
  KeyValueStore store(path);
  store.SetString("Save", "old");
  store.SetString("Beside", "old beside");
  store.SetString("Gone", "still here");

  disk.fault = engine_test::FailingDisk::Fault::Full;
  EXPECT_THROW(store.Write({{"Save", "new"}, {"Beside", "new beside"}, {"Gone", std::nullopt}}), StoreError);
  disk.fault = engine_test::FailingDisk::Fault::None;
  EXPECT_EQ(store.GetString("Save"), "old");
  EXPECT_EQ(store.GetString("Beside"), "old beside");
  EXPECT_EQ(store.GetString("Gone"), "still here");

  // The failed write left no transaction open: the next one lands, and another program sees it.
  store.Write({{"Save", "new"}, {"Beside", "new beside"}, {"Gone", std::nullopt}});
  const KeyValueStore reader(path);
  EXPECT_EQ(reader.GetString("Save"), "new");
  EXPECT_EQ(reader.GetString("Beside"), "new beside");
  EXPECT_FALSE(reader.HasKey("Gone"));
}

// A save of some size, so that the writer is often killed inside a write.
std::string SaveFor(uint32_t counter) {
  std::string value = "counter=" + std::to_string(counter) + ";";
  const size_t header = value.size();
  value.resize(64 * 1024);
  for (size_t i = header; i < value.size(); ++i) value[i] = static_cast<char>('a' + (counter * 7 + i) % 26);
  return value;
}

uint32_t CounterOf(const std::string& value) {
  const size_t start = value.find('=') + 1;
  return static_cast<uint32_t>(std::stoul(value.substr(start, value.find(';') - start)));
}

// Starts a child that saves counters from `first` on and reports each commit through a pipe.
class Writer {
 public:
  Writer(const std::string& path, uint32_t first) {
    int fds[2];
    if (pipe(fds) != 0) return;
    child = fork();
    if (child == 0) {
      close(fds[0]);
      try {
        KeyValueStore store(path);
        // The next save is made before the report, so that the kill tends to land inside a write.
        std::string value = SaveFor(first);
        for (uint32_t n = first;; ++n) {
          store.SetString("Save", value);
          value = SaveFor(n + 1);
          if (write(fds[1], &n, sizeof n) != sizeof n) _exit(1);
        }
      } catch (...) {
        _exit(2);
      }
    }
    close(fds[1]);
    acks = fds[0];
  }
  ~Writer() {
    Kill();
    if (acks >= 0) close(acks);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool Started() const { return child > 0; }
  // The counter of the next commit, or nothing when the child has gone.
  std::optional<uint32_t> NextAck() {
    uint32_t n = 0;
    size_t got = 0;
    while (got < sizeof n) {
      const ssize_t r = read(acks, reinterpret_cast<char*>(&n) + got, sizeof n - got);
      if (r <= 0) return std::nullopt;
      got += static_cast<size_t>(r);
    }
    return n;
  }
  // True when the child died of the kill, not of its own failure.
  bool Kill() {
    if (child <= 0) return false;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    child = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t child = -1;
  int acks = -1;
};

TEST(KeyValueStore, WriterKilledMidWriteLeavesTheLastCommittedSave) {
  TempFolder folder;
  const std::string path = folder / "device.sqlite";
  uint32_t next = 1;
  int killedInsideAWrite = 0;
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Writer writer(path, next);
    ASSERT_TRUE(writer.Started());
    uint32_t lastAck = 0;
    constexpr int kAcks = 6;
    std::chrono::steady_clock::time_point firstAckTime;
    for (int i = 0; i < kAcks; ++i) {
      const auto ack = writer.NextAck();
      ASSERT_TRUE(ack) << "the writer stopped on its own";
      lastAck = *ack;
      if (i == 0) firstAckTime = std::chrono::steady_clock::now();
    }
    // Each round kills at another point of a write: a growing share of one write's duration.
    const auto perWrite = (std::chrono::steady_clock::now() - firstAckTime) / (kAcks - 1);
    std::this_thread::sleep_for(perWrite * round / kRounds);
    ASSERT_TRUE(writer.Kill());
    // Commits reported after the last read count too.
    while (const auto ack = writer.NextAck()) lastAck = *ack;
    // A journal left behind means the kill landed inside a transaction.
    std::error_code ignored;
    if (fs::exists(path + "-journal", ignored)) ++killedInsideAWrite;

    const KeyValueStore store(path);
    const auto value = store.GetString("Save");
    ASSERT_TRUE(value);
    const uint32_t counter = CounterOf(*value);
    EXPECT_GE(counter, lastAck);
    EXPECT_LE(counter, lastAck + 1);
    EXPECT_TRUE(*value == SaveFor(counter)) << "the save of counter " << counter << " is not intact";
    next = counter + 1;
  }
  RecordProperty("killedInsideAWrite", killedInsideAWrite);
  EXPECT_GE(killedInsideAWrite, 1) << "no kill landed inside a write, so recovery went untested";
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A recovery killed between moving the old file aside and putting the new one in its place.
TEST(KeyValueStoreRecovery, ANewStoreLeftUnderItsRecoveryNameTakesThePlaceOfTheMissingFile) {
  TempFolder folder;
  const std::string path = folder / "device.sqlite";
  KeyValueStore(path + ".recovering").SetString("Save", "carried");
  EXPECT_EQ(KeyValueStore(path).GetString("Save"), "carried");
  EXPECT_FALSE(fs::exists(path + ".recovering"));
}

TEST(KeyValueStoreRecovery, AStaleRecoveryBesideAWholeFileIsDropped) {
  TempFolder folder;
  const std::string path = folder / "device.sqlite";
  KeyValueStore(path).SetString("Save", "whole");
  KeyValueStore(path + ".recovering").SetString("Save", "half made");
  EXPECT_EQ(KeyValueStore::OpenOrRecover(path)->GetString("Save"), "whole");
  EXPECT_FALSE(fs::exists(path + ".recovering"));
}

TEST(KeyValueStoreRecovery, AFileOfNoStoreIsKeptAsideAndTheNewStoreSaysSo) {
  TempFolder folder;
  const std::string path = folder / "device.sqlite";
  WriteBytes(path, "not a database");
  auto store = KeyValueStore::OpenOrRecover(path);
  const auto news = store->GetString(KeyValueStore::kRecoveryKey);
  ASSERT_TRUE(news);
  const auto json = nlohmann::json::parse(*news);
  const std::string keptAs = json.at("keptAs");
  EXPECT_EQ(ReadBytes(keptAs), "not a database");
  EXPECT_NE(json.at("reason").get<std::string>().find("no SQLite header"), std::string::npos);
  EXPECT_TRUE(json.at("keys").empty());
  store->SetString("Save", "new");
  EXPECT_EQ(KeyValueStore(path).GetString("Save"), "new");
}

}  // namespace
}  // namespace engine
