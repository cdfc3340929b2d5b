// The reader of the values supplied with the application.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/services/AppSettings.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempContentRoot.h"

namespace engine {
namespace {

using engine_test::ScopedEnv;
using engine_test::TempContentRoot;
using Strings = std::vector<std::string>;

std::vector<std::string> ErrorLines() {
  std::vector<std::string> lines;
  for (const auto& e : Log::Entries())
    if (e.level == Log::Level::Error) lines.push_back(e.text);
  return lines;
}

class AppSettingsTest : public ::testing::Test {
 protected:
  AppSettingsTest() {
    Log::SetEcho(false);
    Log::Clear();
  }
  void WriteSettings(const std::string& text) { content.Write("Settings/test.json", text); }

  TempContentRoot content;
  // The variables these tests use start unset, whatever the machine has.
  ScopedEnv url{"BALLGAME_DATABASE_URL", std::nullopt};
  ScopedEnv devices{"BALLGAME_AD_TEST_DEVICES", std::nullopt};
};

TEST(AppSettingsNames, EnvironmentNameIsTheKeyInUpperSnakeCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"databaseUrl", "BALLGAME_DATABASE_URL"},
      {"adTestDevices", "BALLGAME_AD_TEST_DEVICES"},
      {"privacyPolicyUrl", "BALLGAME_PRIVACY_POLICY_URL"},
      {"adApplicationId", "BALLGAME_AD_APPLICATION_ID"},
      {"store", "BALLGAME_STORE"},
  };
  for (const auto& [key, name] : cases) EXPECT_EQ(AppSettings::EnvironmentName(key), name) << key;
}

TEST_F(AppSettingsTest, GivesTheFilesValuesAndTheDefaultsForKeysItLacks) {
  WriteSettings(R"({"databaseUrl": "http://db.example:9000/", "adTestDevices": ["A1", "B2"], "unused": 3})");
  const AppSettings settings("Settings/test");
  EXPECT_EQ(settings.File(), content / "Settings/test.json");
  EXPECT_EQ(settings.String("databaseUrl", "fallback"), "http://db.example:9000/");
  EXPECT_EQ(settings.Strings("adTestDevices", {"x"}), (Strings{"A1", "B2"}));
  EXPECT_EQ(settings.String("storePageUrl", "fallback"), "fallback");
  EXPECT_EQ(settings.Strings("adUnits", {"x", "y"}), (Strings{"x", "y"}));
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(AppSettingsTest, TheEnvironmentOverridesTheFile) {
  WriteSettings(R"({"databaseUrl": "http://file/", "adTestDevices": ["A1", "B2"]})");
  struct Case {
    const char* url;
    const char* devices;
    std::string wantUrl;
    Strings wantDevices;
  };
  const Case cases[] = {
      {"http://env:1/", "C3,D4", "http://env:1/", {"C3", "D4"}},
      {"http://env:2/", " C3 , ,D4 ,", "http://env:2/", {"C3", "D4"}},
      {"", "", "http://file/", {"A1", "B2"}},  // empty counts as unset
      {nullptr, nullptr, "http://file/", {"A1", "B2"}},
  };
  const AppSettings settings("Settings/test");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url ? c.url : "unset");
    ScopedEnv url("BALLGAME_DATABASE_URL", c.url ? std::optional<std::string>(c.url) : std::nullopt);
    ScopedEnv devices("BALLGAME_AD_TEST_DEVICES", c.devices ? std::optional<std::string>(c.devices) : std::nullopt);
    EXPECT_EQ(settings.String("databaseUrl", "fallback"), c.wantUrl);
    EXPECT_EQ(settings.Strings("adTestDevices", {}), c.wantDevices);
  }
  EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(AppSettingsTest, AMissingFileIsOneErrorAndTheDefaultsApply) {
  const AppSettings settings("Settings/test");
  EXPECT_EQ(settings.String("databaseUrl", "http://default/"), "http://default/");
  EXPECT_EQ(settings.Strings("adTestDevices", {"A1"}), Strings{"A1"});
  const auto errors = ErrorLines();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(content / "Settings/test.json"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("missing"), std::string::npos) << errors[0];

  ScopedEnv url("BALLGAME_DATABASE_URL", "http://env/");
  EXPECT_EQ(settings.String("databaseUrl", "http://default/"), "http://env/");
}

TEST_F(AppSettingsTest, AMalformedFileIsOneErrorAndTheDefaultsApply) {
  const char* texts[] = {"", "{", R"({"databaseUrl": "x",})", R"(["databaseUrl"])", R"("text")", "null"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Log::Clear();
    WriteSettings(text);
    const AppSettings settings("Settings/test");
    EXPECT_EQ(settings.String("databaseUrl", "http://default/"), "http://default/");
    const auto errors = ErrorLines();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(content / "Settings/test.json"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("malformed"), std::string::npos) << errors[0];
  }
}

TEST_F(AppSettingsTest, AValueOfTheWrongTypeIsOneErrorNamingFileAndKey) {
  WriteSettings(R"({"databaseUrl": 8765, "storePageUrl": ["http://a/"], "adTestDevices": "A1,B2",
                    "adUnits": ["u1", 2], "privacyPolicyUrl": null, "adNativeUnitId": "fine"})");
  const AppSettings settings("Settings/test");
  EXPECT_EQ(settings.String("databaseUrl", "d1"), "d1");
  EXPECT_EQ(settings.String("storePageUrl", "d2"), "d2");
  EXPECT_EQ(settings.String("privacyPolicyUrl", "d3"), "d3");
  EXPECT_EQ(settings.Strings("adTestDevices", {"d4"}), Strings{"d4"});
  EXPECT_EQ(settings.Strings("adUnits", {"d5"}), Strings{"d5"});
  EXPECT_EQ(settings.String("adNativeUnitId", "d6"), "fine");

  const auto errors = ErrorLines();
  const char* keys[] = {"databaseUrl", "storePageUrl", "privacyPolicyUrl", "adTestDevices", "adUnits"};
  ASSERT_EQ(errors.size(), std::size(keys));
  for (size_t i = 0; i < errors.size(); ++i) {
    EXPECT_NE(errors[i].find(std::string("\"") + keys[i] + "\""), std::string::npos) << errors[i];
    EXPECT_NE(errors[i].find(content / "Settings/test.json"), std::string::npos) << errors[i];
  }
}

}  // namespace
}  // namespace engine
