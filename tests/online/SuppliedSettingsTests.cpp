// The game's settings supplied with the application: the shipped file, its checks and the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "online/SuppliedSettings.h"
#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempContentRoot.h"

namespace {

using engine::Log;
using engine_test::ScopedEnv;
using engine_test::TempContentRoot;

int ErrorCount() {
  const auto entries = Log::Entries();
  return static_cast<int>(
      std::count_if(entries.begin(), entries.end(), [](const Log::Entry& e) { return e.level == Log::Level::Error; }));
}

bool IsHex(const std::string& text, size_t length) {
  return text.size() == length &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

class SuppliedSettingsTest : public ::testing::Test {
 protected:
  SuppliedSettingsTest() {
    Log::SetEcho(false);
    Log::Clear();
  }
  ScopedEnv url{"BALLGAME_DATABASE_URL", std::nullopt};
  ScopedEnv devices{"BALLGAME_AD_TEST_DEVICES", std::nullopt};
  ScopedEnv banner{"BALLGAME_AD_BANNER_UNIT_ID", std::nullopt};
};

TEST_F(SuppliedSettingsTest, TheShippedFileHoldsEveryValueInItsForm) {
  const SuppliedSettings s = SuppliedSettings::Read();
  EXPECT_EQ(ErrorCount(), 0);
  EXPECT_EQ(s.databaseUrl, "http://127.0.0.1:8765/");
  for (const auto* url : {&s.privacyPolicyUrl, &s.storePageUrl}) EXPECT_EQ(url->rfind("https://", 0), 0u) << *url;
  const std::string ids[] = {s.adApplicationId, s.adRewardedUnitId, s.adInterstitialUnitId, s.adBannerUnitId,
                             s.adNativeUnitId};
  for (const auto& id : ids) EXPECT_FALSE(id.empty());
  EXPECT_EQ(std::set<std::string>(std::begin(ids), std::end(ids)).size(), std::size(ids)) << "ids must differ";
  ASSERT_EQ(s.adTestDevices.size(), 2u);
  EXPECT_TRUE(IsHex(s.adTestDevices[0], 16)) << s.adTestDevices[0];
  EXPECT_TRUE(IsHex(s.adTestDevices[1], 32)) << s.adTestDevices[1];
}

TEST_F(SuppliedSettingsTest, WithoutTheFileTheBuiltInValuesApply) {
  TempContentRoot content;
  const SuppliedSettings s = SuppliedSettings::Read();
  const SuppliedSettings builtIn;
  EXPECT_EQ(s.databaseUrl, builtIn.databaseUrl);
  EXPECT_EQ(s.adBannerUnitId, builtIn.adBannerUnitId);
  EXPECT_EQ(s.adTestDevices, builtIn.adTestDevices);
  EXPECT_EQ(ErrorCount(), 1);
}

TEST_F(SuppliedSettingsTest, TheDatabaseAddressAlwaysEndsInASlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://10.0.0.2:9000", "http://10.0.0.2:9000/"},
      {"http://10.0.0.2:9000/", "http://10.0.0.2:9000/"},
      {"https://db.example/game/", "https://db.example/game/"},
  };
  for (const auto& [given, want] : cases) {
    ScopedEnv env("BALLGAME_DATABASE_URL", given);
    EXPECT_EQ(SuppliedSettings::Read().databaseUrl, want);
  }
}

TEST_F(SuppliedSettingsTest, TestDevicesOfTheWrongFormAreAnErrorAndTheBuiltInOnesApply) {
  const char* cases[] = {"3F1A9C27D4E86B05", "3F1A9C27D4E86B05,XYZ", "9B2E4F71C08A3D56E1F7042B6C9A8D3E,3F1A9C27D4E86B05",
                         "3F1A9C27D4E86B0,9B2E4F71C08A3D56E1F7042B6C9A8D3E"};
  for (const char* given : cases) {
    SCOPED_TRACE(given);
    Log::Clear();
    ScopedEnv env("BALLGAME_AD_TEST_DEVICES", given);
    EXPECT_EQ(SuppliedSettings::Read().adTestDevices, SuppliedSettings().adTestDevices);
    ASSERT_EQ(ErrorCount(), 1);
    EXPECT_TRUE(Log::Contains("adTestDevices", Log::Level::Error));
  }
  ScopedEnv good("BALLGAME_AD_TEST_DEVICES", "0123456789abcdef,0123456789ABCDEF0123456789abcdef");
  EXPECT_EQ(SuppliedSettings::Read().adTestDevices,
            (std::vector<std::string>{"0123456789abcdef", "0123456789ABCDEF0123456789abcdef"}));
}

TEST_F(SuppliedSettingsTest, GetReadsOnceUntilTheContentFolderChanges) {
  engine::Resources::SetRoot(engine::Resources::Root());
  const std::string first = SuppliedSettings::Get().adBannerUnitId;
  {
    ScopedEnv env("BALLGAME_AD_BANNER_UNIT_ID", "other-banner");
    EXPECT_EQ(SuppliedSettings::Get().adBannerUnitId, first);
    engine::Resources::SetRoot(engine::Resources::Root());
    EXPECT_EQ(SuppliedSettings::Get().adBannerUnitId, "other-banner");
  }
  // Later tests must not find this test's value cached.
  engine::Resources::SetRoot(engine::Resources::Root());
}

}  // namespace
