// Libraries opened when first needed: what is found is called, what is not is told in the log.
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/core/LoadedLibrary.h"
#include "platform/core/Log.h"

using engine::LoadedLibrary;
using engine::Log;

namespace {
bool Logged(const std::string& part) {
  for (const auto& e : Log::Entries())
    if (e.level == Log::Level::Error && e.text.find(part) != std::string::npos) return true;
  return false;
}
}  // namespace

TEST(LoadedLibraryTest, ALibraryThatIsThereGivesItsFunctionsAndTellsOfOnesItLacks) {
  Log::Clear();
  LoadedLibrary sdl("libSDL2-2.0.so.0", "SDL", "nothing is drawn");
  ASSERT_TRUE(sdl.Loaded());
  decltype(&SDL_GetPlatform) platform = nullptr;
  ASSERT_TRUE(sdl.Bind(platform, "SDL_GetPlatform"));
  EXPECT_EQ(std::string(platform()), SDL_GetPlatform()) << "the same function the program links";
  decltype(&SDL_GetPlatform) missing = platform;
  EXPECT_FALSE(sdl.Bind(missing, "SDL_NoSuchFunction"));
  EXPECT_EQ(missing, nullptr);
  EXPECT_TRUE(Logged("SDL has no SDL_NoSuchFunction: nothing is drawn"));
}

TEST(LoadedLibraryTest, ALibraryThatIsNotThereIsToldOnceAndBindsNothing) {
  Log::Clear();
  LoadedLibrary none("libballgame-no-such-library.so.7", "The sound library", "the game plays without sound");
  EXPECT_FALSE(none.Loaded());
  EXPECT_TRUE(Logged("The sound library cannot be loaded ("));
  EXPECT_TRUE(Logged("): the game plays without sound"));
  void (*function)() = nullptr;
  EXPECT_FALSE(none.Bind(function, "anything"));
  int lines = 0;
  for (const auto& e : Log::Entries()) lines += e.text.find("The sound library") != std::string::npos;
  EXPECT_EQ(lines, 1) << "a missing library is one line, not one per function";
}
