// Two copies of the game on one data folder: the second finds the first and ends with a message,
// the first plays on with its record whole; a copy killed leaves no lock that blocks the next.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "progress/SavedProgress.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/RunProgram.h"

namespace {

// The stored record, read as another program would, without writing anything.
std::optional<std::string> StoredSave(const std::string& path) {
  sqlite3* db = nullptr;
  std::optional<std::string> value;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 1000);
    sqlite3_stmt* get = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM entries WHERE key = 'Save'", -1, &get, nullptr) == SQLITE_OK &&
        sqlite3_step(get) == SQLITE_ROW)
      value = std::string(static_cast<const char*>(sqlite3_column_blob(get, 0)),
                          static_cast<size_t>(sqlite3_column_bytes(get, 0)));
    sqlite3_finalize(get);
  }
  sqlite3_close(db);
  return value;
}

// Ends a copy of the game that a failed check left running.
struct RunningCopy {
  pid_t pid = -1;
  ~RunningCopy() { Kill(); }
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

TEST(OneGamePerFolder, TheSecondCopyEndsWithItsMessageAndTheFirstKeepsItsRecordWhole) {
  engine_test::TempFolder folder;
  const std::map<std::string, std::string> environment = {{"XDG_DATA_HOME", folder.Path().string()},
                                                          {"SDL_VIDEODRIVER", "dummy"},
                                                          {"SDL_AUDIODRIVER", "dummy"},
                                                          {"BALLGAME_DATABASE_URL", "http://127.0.0.1:1/"}};
  const std::string dataFolder = folder / "BallGame/BallGame";
  const std::string store = dataFolder + "/device.sqlite";

  const pid_t first = fork();
  ASSERT_GE(first, 0);
  RunningCopy running{first};
  if (first == 0) {
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execl(BALLGAME_PROGRAM, BALLGAME_PROGRAM, nullptr);
    _exit(127);
  }
  // The first copy is up once its menu has saved the new record.
  std::optional<std::string> before;
  for (int i = 0; i < 300 && !before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    before = StoredSave(store);
  }
  ASSERT_TRUE(before) << "the first copy never saved";

  const auto second = engine_test::RunProgram({BALLGAME_PROGRAM}, environment, 20);
  EXPECT_EQ(second.exitCode, 1) << second.output;
  EXPECT_NE(second.output.find("ballgame: the game is already running on the data folder " + dataFolder),
            std::string::npos)
      << second.output;
  EXPECT_NE(second.output.find("(process " + std::to_string(first) + ")"), std::string::npos) << second.output;
  int status = 0;
  EXPECT_EQ(waitpid(first, &status, WNOHANG), 0) << "the first copy ended";

  // Killed, the first copy leaves its record whole, and its lock blocks no one.
  running.Kill();
  const auto after = StoredSave(store);
  ASSERT_TRUE(after);
  int damagedParts = -1;
  const auto record = SavedProgress::FromJson(*after, nullptr, &damagedParts);
  ASSERT_TRUE(record) << *after;
  EXPECT_EQ(damagedParts, 0);
  EXPECT_EQ(record->name, SavedProgress::FromJson(*before)->name);
  auto third = environment;
  third["BALLGAME_EXIT_AFTER_FIRST_FRAME"] = "1";
  const auto next = engine_test::RunProgram({BALLGAME_PROGRAM}, third, 20);
  EXPECT_EQ(next.exitCode, 0) << next.output;
}

}  // namespace
