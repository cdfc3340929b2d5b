// A damaged device store, met as the game meets it at start: the store in the player's data
// folder, opened by the progress facade itself under the shipped menu.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"
#include "tests/menus/MenuSceneFixture.h"
#include "tests/progress/ProgressRecordCompare.h"
#include "tests/support/LaidOut.h"
#include "tests/support/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using engine::Log;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Exec(sqlite3* db, const std::string& sql) {
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
}

int64_t Number(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  int64_t value = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    value = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return value;
}

constexpr const char* kBeside = "EndlessResume";
constexpr const char* kBesideValue = R"({"type":4,"turn":17})";

// The player's store: the record, a value beside it, and a large value written last, whose
// overflow pages end the file. Its size leaves the least of it in the table's page (SQLite on
// 4096-byte pages keeps 489 bytes of a payload of 489 + 9 x 4092 + 3800 bytes, its record header
// and key taking 12), so that the record's page stays the table's only one, at the file's start.
void MakeStore(const std::string& path) {
  {
    engine::KeyValueStore store(path);
    store.SetString(Settings::kSaveKey, progress_test::FilledRecord().ToJson());
    store.SetString(kBeside, kBesideValue);
    store.SetString("Padding", std::string(489 + 9 * 4092 + 3800 - 12, 'p'));
  }
  const std::string bytes = ReadBytes(path);
  ASSERT_EQ(bytes[4096], 0x0d) << "the table's page 2 is not its only leaf";
}

// A write of another store stopped halfway: its hot journal, as it lay on disk.
std::string ForeignHotJournal(const std::string& folder) {
  const std::string other = folder + "/other.sqlite";
  {
    engine::KeyValueStore store(other);
    for (int i = 0; i < 60; ++i) store.SetString("k" + std::to_string(i), std::string(3000, static_cast<char>('a' + i % 26)));
  }
  sqlite3* db = nullptr;
  sqlite3_open(other.c_str(), &db);
  // A tiny cache makes SQLite write changed pages into the file before the commit.
  Exec(db, "PRAGMA cache_size=2");
  Exec(db, "BEGIN");
  Exec(db, "UPDATE entries SET value = randomblob(3000)");
  const std::string journal = ReadBytes(other + "-journal");
  Exec(db, "ROLLBACK");
  sqlite3_close(db);
  return journal;
}

// The write-ahead log of another database with the store's table, before its checkpoint.
std::string ForeignWal(const std::string& folder) {
  const std::string other = folder + "/other-wal.sqlite";
  sqlite3* db = nullptr;
  sqlite3_open(other.c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA wal_autocheckpoint=0");
  Exec(db, "CREATE TABLE entries (key TEXT PRIMARY KEY NOT NULL, value BLOB NOT NULL)");
  for (int i = 0; i < 30; ++i)
    Exec(db, "INSERT INTO entries VALUES ('w" + std::to_string(i) + "', randomblob(2000))");
  const std::string wal = ReadBytes(other + "-wal");
  sqlite3_close(db);
  return wal;
}

struct Damage {
  const char* name;
  friend void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }
  // Damages the store at `path` (in `folder`); returns the bytes of the file it leaves beside
  // the store, if any (a journal or a log), whose name it sets in `sibling`.
  std::function<std::string(const std::string& path, const std::string& folder, std::string& sibling)> apply;
  bool recordReadable;
};

const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages = {
      {"truncated",
       [](const std::string& path, const std::string&, std::string&) {
         fs::resize_file(path, fs::file_size(path) - 3 * 4096);
         return std::string();
       },
       true},
      {"zeroed header",
       [](const std::string& path, const std::string&, std::string&) {
         std::string bytes = ReadBytes(path);
         std::fill(bytes.begin(), bytes.begin() + 100, '\0');
         WriteBytes(path, bytes);
         return std::string();
       },
       true},
      {"zeroed pages (the key index)",
       [](const std::string& path, const std::string&, std::string&) {
         sqlite3* db = nullptr;
         sqlite3_open(path.c_str(), &db);
         const int64_t page = Number(db, "SELECT rootpage FROM sqlite_schema WHERE type = 'index'");
         sqlite3_close(db);
         EXPECT_GT(page, 1);
         std::string bytes = ReadBytes(path);
         std::fill(bytes.begin() + (page - 1) * 4096, bytes.begin() + page * 4096, '\0');
         WriteBytes(path, bytes);
         return std::string();
       },
       true},
      {"random bytes over its last pages",
       [](const std::string& path, const std::string&, std::string&) {
         std::string bytes = ReadBytes(path);
         std::mt19937 random(11);
         for (size_t i = bytes.size() - 5 * 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(random());
         WriteBytes(path, bytes);
         return std::string();
       },
       true},
      {"a folder in its place",
       [](const std::string& path, const std::string&, std::string&) {
         fs::remove(path);
         fs::create_directory(path);
         WriteBytes(path + "/inside.txt", "kept");
         return std::string();
       },
       false},
      {"a foreign hot journal",
       [](const std::string& path, const std::string& folder, std::string& sibling) {
         sibling = "-journal";
         const std::string journal = ForeignHotJournal(folder);
         EXPECT_GT(journal.size(), 512u);
         WriteBytes(path + sibling, journal);
         return journal;
       },
       true},
      {"a foreign write-ahead log",
       [](const std::string& path, const std::string& folder, std::string& sibling) {
         sibling = "-wal";
         const std::string wal = ForeignWal(folder);
         EXPECT_GT(wal.size(), 512u);
         WriteBytes(path + sibling, wal);
         return wal;
       },
       true},
  };
  return damages;
}

// The file names in `folder` that begin with `prefix`.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// The record of MakeStore, as the menu's start leaves it (it adds the shipped levels).
void ExpectTheStoredRecord(const SavedProgress& p) {
  const SavedProgress stored = progress_test::FilledRecord();
  EXPECT_EQ(p.name, stored.name);
  EXPECT_EQ(p.crystals, stored.crystals);
  EXPECT_EQ(p.userKey, stored.userKey);
  EXPECT_EQ(progress_test::SkinEntries(p.ballSkins), progress_test::SkinEntries(stored.ballSkins));
  const auto* first = p.mainGames.Find(1);
  ASSERT_TRUE(first && *first);
  EXPECT_TRUE((*first)->Finished());
  EXPECT_EQ((*first)->Record(), 40);
  ASSERT_TRUE(p.survive);
  EXPECT_EQ(p.survive->Record(), 77);
}

std::string AllText(engine::GameObject* object) {
  std::string all;
  for (const engine::Text* text : object->GetComponentsInChildren<engine::Text>(true)) all += text->text + "\n";
  return all;
}

class StoreDamage : public MenuSceneTest, public ::testing::WithParamInterface<Damage> {
 protected:
  // The game's own data folder, in the test's folder.
  engine_test::ScopedEnv dataHome{"XDG_DATA_HOME", folder.Path().string()};
};

TEST_P(StoreDamage, StartsRecoversKeepsTheOldFileTellsOnceAndSavesAgain) {
  const Damage& damage = GetParam();
  Settings::UseStore(nullptr);
  const std::string path = engine::DefaultStorePath();
  const std::string dataFolder = fs::path(path).parent_path().string();
  fs::create_directories(dataFolder);
  MakeStore(path);
  std::string sibling;
  const std::string siblingBytes = damage.apply(path, folder.Path().string(), sibling);
  const std::string damagedBytes = fs::is_regular_file(path) ? ReadBytes(path) : "";

  Load();

  // The old file is kept whole, under a name of its own, beside the new store.
  auto kept = NamesStartingWith(dataFolder, "device.sqlite.damaged-");
  std::sort(kept.begin(), kept.end());  // the file before its journal or log
  const std::string keptPath = dataFolder + "/" + (kept.empty() ? std::string("?") : kept.front());
  ASSERT_EQ(kept.size(), sibling.empty() ? 1u : 2u) << "kept: " << ::testing::PrintToString(kept);
  if (fs::is_directory(keptPath)) {
    EXPECT_EQ(ReadBytes(keptPath + "/inside.txt"), "kept");
  } else {
    EXPECT_TRUE(ReadBytes(keptPath) == damagedBytes) << "the old file was changed";
  }
  if (!sibling.empty()) {
    EXPECT_TRUE(ReadBytes(keptPath + sibling) == siblingBytes) << "the old file's " << sibling << " was changed";
    EXPECT_FALSE(fs::exists(path + sibling)) << "the old " << sibling << " lies beside the new store";
  }

  // What could be read is back; what could not, starts anew.
  if (damage.recordReadable) {
    ExpectTheStoredRecord(Settings::GetProgress());
    EXPECT_TRUE(Log::Contains("Progress is Loaded"));
    EXPECT_EQ(engine::KeyValueStore(path).GetString(kBeside), kBesideValue) << "the value beside the record";
  } else {
    EXPECT_EQ(Settings::GetProgress().name.rfind("Username-", 0), 0u) << Settings::GetProgress().name;
  }

  // The player is told, in the game's dialog, with the old file's place.
  engine::GameObject* dialog = engine.GetScene().FindPath("BallGame/StoreRecoveryPanel");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->activeInHierarchy());
  EXPECT_NE(AllText(dialog).find(keptPath), std::string::npos) << AllText(dialog);
  const auto ok = engine_test::LaidOutRect(engine.GetScene(), dialog->FindChild("Dialog/OkButton"));
  ASSERT_TRUE(ok);
  Tap(ok->x + ok->width / 2, 1920 - (ok->y + ok->height / 2));
  EXPECT_FALSE(dialog->activeInHierarchy());
  EXPECT_FALSE(engine::KeyValueStore(path).HasKey("Store.recovered")) << "the player would be told again";

  // The next save point lands, and the next start reads it.
  Settings::AddCrystals(7);
  Log::Clear();
  Settings::SaveSettings();
  EXPECT_TRUE(Log::Contains("Proggress saved"));
  const int32_t crystals = Settings::GetCrystals();
  const std::string name = Settings::GetName();
  Settings::UseStore(nullptr);
  Log::Clear();
  Settings::LoadProggress();
  EXPECT_TRUE(Log::Contains("Progress is Loaded"));
  EXPECT_FALSE(Log::Contains("could not be used", Log::Level::Error)) << "the new store was damaged again";
  EXPECT_FALSE(Log::Contains("damaged", Log::Level::Error));
  EXPECT_EQ(Settings::GetCrystals(), crystals);
  EXPECT_EQ(Settings::GetName(), name);
  EXPECT_EQ(NamesStartingWith(dataFolder, "device.sqlite.damaged-").size(), kept.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, StoreDamage, ::testing::ValuesIn(Damages()), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name))
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name;
});

}  // namespace
