#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/render/Sprite.h"
#include "tests/progress/ProgressFixture.h"
#include "tests/progress/ProgressRecordCompare.h"

namespace {

using engine::Log;
using progress_test::ExpectSameRecord;
using progress_test::FilledRecord;

class SettingsStorage : public ProgressTest {};

TEST_F(SettingsStorage, FirstRunMakesTheNewPlayersRecordWithoutWritingIt) {
  Settings::LoadProggress();
  const auto& p = Settings::GetProgress();
  std::smatch digits;
  ASSERT_TRUE(std::regex_match(p.name, digits, std::regex("Username-([0-9]{3,5})"))) << p.name;
  const int number = std::stoi(digits[1]);
  EXPECT_GE(number, 100);
  EXPECT_LE(number, 99998);
  EXPECT_EQ(p.userAvatarName, "001-pandaBear");
  EXPECT_EQ(p.userBallName, "Ellipse");
  EXPECT_EQ(p.jsonDate, "01.01.1111");
  EXPECT_EQ(p.mainOpenedGamesCount, 1);
  EXPECT_EQ(p.balls, 20);
  EXPECT_EQ(p.mainGames.Count(), 0);
  EXPECT_EQ(p.ballSkins.Count(), 0);
  EXPECT_TRUE(Log::Contains("Progress is Created"));
  EXPECT_FALSE(Log::HasErrors());
  EXPECT_FALSE(store->HasKey("Save"));
  EXPECT_EQ(Settings::GetTouchScript(), controller);
}

TEST_F(SettingsStorage, FirstSaveWritesTheFirstRunRecordExactly) {
  Settings::LoadProggress();
  Settings::SaveSettings();
  const std::string g0 = progress_test::kEmptyGameJson;
  EXPECT_EQ(Saved(), R"({"name":")" + Settings::GetName() +
                         R"(","userAvatarName":"001-pandaBear","userBallName":"Ellipse","stars":0,"crystals":0,)"
                         R"("jsonDate":"01.01.1111","giftDay":0,"userKey":0,"mainGames":{"keyData":[],"valueData":[]},)"
                         R"("ballSkins":{"keyData":[],"valueData":[]},"mainOpenedGamesCount":1,"survive":)" +
                         g0 + R"(,"h100":)" + g0 + R"(,"gravity":)" + g0 + R"(,"forever":)" + g0 + R"(,"clasic":)" +
                         g0 +
                         R"(,"isMute":false,"themeIsDark":false,"damageAllBooster":0,"addBallsBooster":0,)"
                         R"("deleteLineBooster":0,"balls":20})");
  EXPECT_TRUE(Log::Contains("Proggress saved"));
}

TEST_F(SettingsStorage, ASavedRecordIsLoadedAgainAtTheNextStart) {
  StartFresh();
  Settings::GetProgress() = FilledRecord();
  Settings::SaveSettings();

  OpenStore();
  Log::Clear();
  Settings::LoadProggress();
  ExpectSameRecord(Settings::GetProgress(), FilledRecord());
  EXPECT_TRUE(Log::Contains("Progress is Loaded"));
  EXPECT_FALSE(Log::Contains("Progress is Created"));
  EXPECT_FALSE(Log::HasErrors());
  // The menu's avatar button shows the stored avatar, and the controller is registered.
  ASSERT_NE(iconImage->sprite, nullptr);
  EXPECT_EQ(iconImage->sprite->path(), "Avatars/png/002-fox");
  EXPECT_EQ(Settings::GetTouchScript(), controller);
}

TEST_F(SettingsStorage, AValueKeptBesideTheRecordStaysOutOfItAndLastsToTheNextStart) {
  StartFresh();
  EXPECT_EQ(Settings::GetStoredValue("OwnerSecret"), std::nullopt);
  Settings::SetStoredValue("OwnerSecret", "5f1c0ffee");
  Settings::SaveSettings();
  EXPECT_EQ(store->GetString(Settings::kSaveKey)->find("5f1c0ffee"), std::string::npos);

  OpenStore();
  Settings::LoadProggress();
  EXPECT_EQ(Settings::GetStoredValue("OwnerSecret"), "5f1c0ffee");
}

TEST_F(SettingsStorage, SaveWritesTheStoreBeforeRefreshingTheMenuAndUploading) {
  StartFresh();
  std::vector<std::string> calls;
  Settings::SetCountersRefresh([&] { calls.push_back("counters:" + std::to_string(SavedProgress::FromJson(Saved()).value().crystals)); });
  Settings::SetProgressUpload([&] { calls.push_back("upload:" + std::to_string(SavedProgress::FromJson(Saved()).value().crystals)); });
  Settings::AddCrystals(70);
  Settings::SaveSettings();
  EXPECT_EQ(calls, (std::vector<std::string>{"counters:70", "upload:70"}));
}

TEST_F(SettingsStorage, NoSaveBeforeTheStoreHasBeenRead) {
  store->SetString("Save", FilledRecord().ToJson());
  bool refreshed = false;
  Settings::SetCountersRefresh([&] { refreshed = true; });
  Settings::SaveSettings();
  EXPECT_EQ(Saved(), FilledRecord().ToJson());
  EXPECT_FALSE(refreshed);
  EXPECT_TRUE(Log::Contains("not saved", Log::Level::Error));
}

TEST_F(SettingsStorage, AStoreThatCannotBeReadNeverGetsItsRecordOverwritten) {
  store->SetString("Save", FilledRecord().ToJson());
  // A moved-from store fails every call, as a store that cannot be read would.
  auto failing = std::make_shared<engine::KeyValueStore>(storePath);
  engine::KeyValueStore working(std::move(*failing));
  Settings::UseStore(failing);

  Settings::LoadProggress();
  EXPECT_TRUE(Log::Contains("could not be read", Log::Level::Error));
  EXPECT_EQ(Settings::GetProgress().userAvatarName, "001-pandaBear") << "play goes on with a new record";
  Settings::AddCrystals(5);
  Settings::SaveSettings();
  EXPECT_EQ(working.GetString("Save"), FilledRecord().ToJson());
}

TEST_F(SettingsStorage, MissingSceneObjectsAreLoggedAndTheRecordStillLoads) {
  store->SetString("Save", FilledRecord().ToJson());
  iconButton->SetActive(false);
  background->SetActive(false);
  Settings::SetTouchScript(controller);
  Settings::LoadProggress();
  EXPECT_EQ(Settings::GetProgress().userAvatarName, "002-fox");
  EXPECT_TRUE(Log::Contains("\"IconButton\"", Log::Level::Error));
  EXPECT_TRUE(Log::Contains("\"Background\"", Log::Level::Error));
  EXPECT_EQ(Settings::GetTouchScript(), nullptr);
}

class SettingsDamagedSave : public ProgressTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SettingsDamagedSave, KeepsTheTextAsideAndStartsANewRecord) {
  const std::string damaged = GetParam();
  store->SetString("Save", damaged);

  Settings::LoadProggress();
  EXPECT_EQ(store->GetString("Save.damaged"), damaged);
  EXPECT_TRUE(Log::Contains("Save.damaged", Log::Level::Error));
  EXPECT_TRUE(Log::Contains("Progress is Created"));
  EXPECT_EQ(Settings::GetProgress().userAvatarName, "001-pandaBear");
  EXPECT_EQ(Settings::GetTouchScript(), controller);
  EXPECT_EQ(Saved(), damaged) << "nothing is written before the first save";

  Settings::SaveSettings();
  EXPECT_TRUE(SavedProgress::FromJson(Saved()));
  EXPECT_EQ(store->GetString("Save.damaged"), damaged) << "the damaged text outlives the new save";

  OpenStore();
  Log::Clear();
  Settings::LoadProggress();
  EXPECT_TRUE(Log::Contains("Progress is Loaded"));
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(ProgressTest, PartlyDamagedSaveKeepsWhatItCanAndACopyOfTheText) {
  const std::string text =
      R"({"name":"Bob","crystals":9000,"mainGames":{"keyData":[1],"valueData":"oops"},"mainOpenedGamesCount":12})";
  store->SetString("Save", text);
  Settings::LoadProggress();
  EXPECT_EQ(Settings::GetName(), "Bob");
  EXPECT_EQ(Settings::GetCrystals(), 9000);
  EXPECT_EQ(Settings::GetOpenedMainGames(), 12);
  EXPECT_EQ(store->GetString("Save.damaged"), text) << "the levels that could not be read can still be recovered";
  EXPECT_TRUE(Log::Contains("kept as \"Save.damaged\"", Log::Level::Error));
  Settings::SaveSettings();
  EXPECT_EQ(store->GetString("Save.damaged"), text);
}

TEST_F(ProgressTest, EveryDistinctDamagedSaveKeepsACopyOfItsOwn) {
  // More damaged saves than a fixed number of copies would hold, and one that comes again.
  constexpr int kTexts = 25;
  auto textOf = [](int n) { return "garbage " + std::to_string(n); };
  auto keyOf = [](int n) { return n == 1 ? std::string("Save.damaged") : "Save.damaged." + std::to_string(n); };
  for (int n = 1; n <= kTexts + 1; ++n) {
    store->SetString("Save", textOf(n <= kTexts ? n : 2));
    OpenStore();
    Log::Clear();
    Settings::LoadProggress();
    EXPECT_TRUE(Log::Contains("kept as \"" + keyOf(n <= kTexts ? n : 2) + "\"", Log::Level::Error)) << "load " << n;
    Settings::SaveSettings();
  }
  for (int n = 1; n <= kTexts; ++n) EXPECT_EQ(store->GetString(keyOf(n)), textOf(n)) << keyOf(n);
  EXPECT_FALSE(store->HasKey(keyOf(kTexts + 1))) << "a text already kept is not kept twice";
}

TEST_F(ProgressTest, ANewStoreForgetsTheRegisteredController) {
  Settings::LoadProggress();
  ASSERT_EQ(Settings::GetTouchScript(), controller);
  OpenStore();
  EXPECT_EQ(Settings::GetTouchScript(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Progress, SettingsDamagedSave,
                         ::testing::Values("", "garbage", R"({"name":"Username-4)", "[]", "null", "17",
                                           std::string("{\"balls\":3}\0\xFF", 13)));

}  // namespace
