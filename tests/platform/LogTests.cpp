// The log file beside the kept lines: every level named, the terminal's level leaving the file
// whole, and the file put aside once it passes its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <dlfcn.h>

#include <SDL.h>

#include "platform/app/LibraryMessages.h"
#include "platform/core/Log.h"
#include "tests/platform/ServicesTempFolder.h"

using engine::Log;
namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LogFileTest : public ::testing::Test {
 protected:
  LogFileTest() { Log::SetEcho(false); }
  ~LogFileTest() override {
    Log::CloseFile();
    Log::SetTerminalLevel(Log::Level::Warning);
  }
  engine_test::TempFolder folder;
  fs::path file = folder.Path() / "logs" / "game.log";
};

}  // namespace

TEST_F(LogFileTest, EveryLineGoesToTheFileWithItsLevelWhateverTheTerminalShows) {
  Log::SetTerminalLevel(Log::Level::Error);
  ASSERT_TRUE(Log::OpenFile(file.string())) << "its folder is made";
  Log::Info("Proggress saved");
  Log::Warning("a warning");
  Log::Error("an error");
  const std::string text = Read(file);
  EXPECT_NE(text.find(" info    Proggress saved\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" warning a warning\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" error   an error\n"), std::string::npos) << text;

  Log::CloseFile();
  Log::Info("after closing");
  EXPECT_EQ(Read(file).find("after closing"), std::string::npos);
  ASSERT_TRUE(Log::OpenFile(file.string()));
  Log::Info("the next run");
  EXPECT_NE(Read(file).find("Proggress saved"), std::string::npos) << "a new run appends";
}

TEST_F(LogFileTest, AFullFileIsPutAsideAndOnlyTheNewestOldOnesAreKept) {
  ASSERT_TRUE(Log::OpenFile(file.string(), 200));
  for (int i = 0; i < 40; ++i) Log::Info("line " + std::to_string(i) + " of the story");
  Log::CloseFile();

  EXPECT_LE(fs::file_size(file), 200u + 60u) << "one line past the size at most";
  for (int n = 1; n <= Log::kKeptFiles; ++n) EXPECT_TRUE(fs::exists(file.string() + "." + std::to_string(n))) << n;
  EXPECT_FALSE(fs::exists(file.string() + "." + std::to_string(Log::kKeptFiles + 1)));
  EXPECT_NE(Read(file).find("line 39 of the story"), std::string::npos) << "the newest line is in the file";
  EXPECT_NE(Read(file.string() + ".1").find("of the story"), std::string::npos);
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedLeavesTheLogWorking) {
  std::ofstream(folder.Path() / "blocker") << "a file where the folder should be";
  EXPECT_FALSE(Log::OpenFile((folder.Path() / "blocker" / "game.log").string()));
  Log::Clear();
  Log::Warning("still kept");
  EXPECT_TRUE(Log::Contains("still kept", Log::Level::Warning));
  EXPECT_FALSE(Log::Contains("still kept", Log::Level::Info));
}

// SDL's log and ALSA's messages reach the terminal only through ours: ALSA's at info, SDL's errors
// as warnings.
TEST(LibraryMessagesTest, SdlAndAlsaWriteIntoOurLog) {
  Log::SetEcho(false);
  engine::RouteLibraryMessagesToLog();
  Log::Clear();
  SDL_LogInfo(SDL_LOG_CATEGORY_APPLICATION, "an SDL line %d", 1);
  SDL_LogError(SDL_LOG_CATEGORY_APPLICATION, "an SDL error");
  EXPECT_TRUE(Log::Contains("SDL: an SDL line 1", Log::Level::Info));
  EXPECT_TRUE(Log::Contains("SDL: an SDL error", Log::Level::Warning));

  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) GTEST_SKIP() << "no ALSA library on this machine";
  // ALSA reports through the handler its global points to.
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  auto* current = reinterpret_cast<Handler*>(dlsym(alsa, "snd_lib_error"));
  ASSERT_NE(current, nullptr);
  ASSERT_NE(*current, nullptr);
  (*current)("confmisc.c", 855, "parse_card", 0, "cannot find card '%d'", 0);
  EXPECT_TRUE(Log::Contains("ALSA: parse_card (confmisc.c:855): cannot find card '0'", Log::Level::Info));
  dlclose(alsa);
}
