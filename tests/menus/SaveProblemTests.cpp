// Saves that cannot be written: a full disk, a failing one. The player is told and plays on; the
// record saved before stays whole; the first save once the disk works again lands.
#include <gtest/gtest.h>

#include <string>

#include "menus/ButtonCreator.h"
#include "platform/core/Log.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"
#include "tests/menus/MenuSceneFixture.h"
#include "tests/progress/ProgressFixture.h"
#include "tests/support/FailingDisk.h"
#include "tests/support/LaidOut.h"

namespace {

using engine::Log;
using engine_test::FailingDisk;

int32_t StoredCrystals(const std::string& json) {
  const auto record = SavedProgress::FromJson(json);
  return record ? record->crystals : -1;
}

class SaveProblem : public MenuSceneTest {
 protected:
  // The store is opened on the failing disk.
  SaveProblem() {
    store = std::make_shared<engine::KeyValueStore>(folder / "device.sqlite");
    Settings::UseStore(store);
  }
  FailingDisk disk;
};

TEST_F(SaveProblem, TheNoticeStaysWhileSavesFailThePlayGoesOnAndTheFirstSaveAfterwardsLands) {
  Load();
  Settings::AddCrystals(100);
  Settings::SaveSettings();
  const std::string before = Saved();
  engine::GameObject* pill = At("BallGame/SaveNotice/Pill");
  ASSERT_NE(pill, nullptr);
  EXPECT_FALSE(pill->activeInHierarchy());

  const struct {
    FailingDisk::Fault fault;
    const char* notice;
  } faults[] = {{FailingDisk::Fault::Full, "Progress can't be saved: the disk is full"},
                {FailingDisk::Fault::IoError, "Progress can't be saved: the disk reports an error"}};
  for (const auto& f : faults) {
    SCOPED_TRACE(f.notice);
    disk.fault = f.fault;
    Settings::AddCrystals(5);
    Menu()->ChangeStyle();  // the theme switch is a save point
    EXPECT_TRUE(pill->activeInHierarchy());
    EXPECT_EQ(pill->GetComponentInChildren<engine::Text>(true)->text, f.notice);
    EXPECT_EQ(Saved(), before) << "the record saved before is not whole";
  }
  EXPECT_GT(disk.failedWrites, 0);

  // The game goes on: a level starts from its button and plays, the notice over it.
  ButtonCreator::GetLevelButton(1)->Click();
  Frames(120);
  EXPECT_TRUE(At("GameArea")->activeInHierarchy());
  EXPECT_TRUE(engine_test::LaidOutRect(engine.GetScene(), pill)) << "the notice is not on screen during play";
  EXPECT_EQ(Saved(), before);

  // Space returns: the save is tried again on its own and lands.
  disk.fault = FailingDisk::Fault::None;
  Frames(6 * 60);
  EXPECT_FALSE(pill->activeInHierarchy());
  EXPECT_EQ(StoredCrystals(Saved()), Settings::GetCrystals());
  EXPECT_EQ(StoredCrystals(Saved()), StoredCrystals(before) + 10);
  EXPECT_TRUE(Log::Contains("Progress can be saved again"));
}

class SaveProblemAtStart : public ProgressTest {
 protected:
  FailingDisk disk;
};

TEST_F(SaveProblemAtStart, ADamagedRecordWaitsForItsCopyAndNothingOverwritesItUntilThen) {
  store->SetString(Settings::kSaveKey, "{\"name\":");
  OpenStore();  // on the failing disk
  disk.fault = FailingDisk::Fault::Full;
  Settings::LoadProggress();
  EXPECT_EQ(Settings::GetSaveProblem(), engine::StoreFault::Full);
  Settings::SaveSettings();
  EXPECT_EQ(store->GetString(Settings::kSaveKey), "{\"name\":");
  EXPECT_FALSE(store->HasKey(Settings::kDamagedSaveKey));

  disk.fault = FailingDisk::Fault::None;
  Settings::RetrySave();
  EXPECT_EQ(store->GetString(Settings::kDamagedSaveKey), "{\"name\":") << "the damaged text was not kept";
  EXPECT_EQ(Saved(), Settings::GetProgress().ToJson());
  EXPECT_EQ(Settings::GetSaveProblem(), std::nullopt);
}

}  // namespace
