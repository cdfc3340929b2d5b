// Where the save lives when the usual place cannot be had.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Log.h"
#include "platform/services/KeyValueStore.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/ScopedEnv.h"

namespace {

using engine::Log;
using engine_test::ScopedEnv;

TEST(DataFolder, AnXdgDataHomeThatCannotHoldTheGameFolderIsToldAndHomeIsUsed) {
  engine_test::TempFolder folder;
  std::ofstream(folder / "plain-file") << "x";
  ScopedEnv xdg("XDG_DATA_HOME", folder / "plain-file");
  ScopedEnv home("HOME", folder / "home");
  Log::Clear();
  EXPECT_EQ(engine::DefaultDataFolder(), folder / "home/.local/share/BallGame/BallGame");
  EXPECT_TRUE(Log::Contains("The data folder under XDG_DATA_HOME (" + folder / "plain-file" +
                                "/BallGame/BallGame) cannot be made",
                            Log::Level::Warning));
}

TEST(DataFolder, WithNeitherHomeNorXdgDataHomeTheUsersHomeIsUsedNeverTheCurrentFolder) {
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  const passwd* user = getpwuid(getuid());
  ASSERT_TRUE(user && user->pw_dir && *user->pw_dir);
  const std::string folder = engine::DefaultDataFolder();
  EXPECT_EQ(folder, std::string(user->pw_dir) + "/.local/share/BallGame/BallGame");
  EXPECT_TRUE(std::filesystem::path(folder).is_absolute()) << folder;
}

}  // namespace
