// The screenshot tool on a record file given with --store that it cannot use as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/RunProgram.h"

namespace {

namespace fs = std::filesystem;

TEST(ScreenshotStore, ADamagedRecordIsRecoveredAndAnUnusableOneEndsWithAMessage) {
  engine_test::TempFolder folder;
  const std::string damaged = folder / "damaged.sqlite";
  std::ofstream(damaged) << "not a database";
  const std::string picture = folder / "shot.png";
  const auto recovered = engine_test::RunProgram({SCREENSHOT_PROGRAM, picture, "1", "--store", damaged});
  EXPECT_EQ(recovered.exitCode, 0) << recovered.output;
  EXPECT_TRUE(fs::exists(picture));

  std::ofstream(folder / "plain-file") << "x";
  const std::string unusable = folder / "plain-file/device.sqlite";
  const auto refused = engine_test::RunProgram({SCREENSHOT_PROGRAM, folder / "other.png", "1", "--store", unusable});
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("screenshot: the record cannot be opened"), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find(unusable), std::string::npos) << refused.output;
}

}  // namespace
