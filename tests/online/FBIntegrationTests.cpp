#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gameplay/EndlessGameState.h"
#include "online/FBIntegration.h"
#include "online/SuppliedSettings.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/SceneLoader.h"
#include "platform/services/Clipboard.h"
#include "platform/services/KeyValueStore.h"
#include "platform/social/SocialNetwork.h"
#include "progress/Settings.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/HeadlessEngine.h"
#include "tests/support/ScopedEnv.h"

namespace fs = std::filesystem;
using engine::Log;
using engine::SocialNetwork;

class FBIntegrationTest : public HeadlessEngineTest {
 protected:
  FBIntegrationTest() {
    // A store on file in the test's own folder: what one launch answers is there for the next, and
    // nothing reaches the player's real settings.
    Settings::UseStore(std::make_shared<engine::KeyValueStore>(folder / "device.sqlite"));
    SocialNetwork::Reset();
    SocialNetwork::SetDataFolder(folder.Path().string());
  }
  ~FBIntegrationTest() override {
    SocialNetwork::Reset();
    // A test may end with the log-in still open, which holds the time scale at 0. Without this
    // line, game time would stand still in the tests that follow.
    engine::Time::SetTimeScale(1);
    Settings::UseStore(nullptr);
  }

  // One launch of the game: "IntegrationObject" comes to life in a fresh run of the network.
  void Launch() {
    // Finds nothing on a test's first launch. Later the old object must be gone, a frame included,
    // before a new one of the same name is loaded.
    if (auto* old = engine.GetScene().FindPath("IntegrationObject")) {
      engine::Destroy(old);
      Frames(1);
    }
    SocialNetwork::Reset();
    SocialNetwork::SetDataFolder(folder.Path().string());
    // Set after the reset and before the load, because the component starts initialising the
    // network as soon as it comes to life.
    SocialNetwork::SetInitFails(initFails);
    Load();
  }
  // Passing false stops before the first frame, so a test can tell what happened at creation from
  // what a later callback did.
  void Load(bool runFrame = true) {
    engine::SceneLoader::LoadScene(
        engine.GetScene(),
        engine::SceneLoader::Json::parse(R"({"objects": [{"name": "IntegrationObject", "components": [{"type": "FBIntegration"}]}]})"),
        "social test");
    if (runFrame) Frames(1);
  }
  engine::GameObject* Integration() { return engine.GetScene().FindPath("IntegrationObject"); }

  // Counts the lines of the event log that end in the activation event. A file that does not exist
  // yet gives 0, and the count adds up over the launches of one test.
  size_t Activations() {
    std::ifstream in(SocialNetwork::EventLogPath());
    size_t count = 0;
    for (std::string line; std::getline(in, line);) count += line.ends_with("activate_app");
    return count;
  }
  std::vector<std::string> InfoLines() {
    std::vector<std::string> lines;
    for (const auto& e : Log::Entries())
      if (e.level == Log::Level::Info) lines.push_back(e.text);
    return lines;
  }

  // A launch after the first, where the log-in is asked for.
  void LaunchAgain() {
    // Stores what a first launch leaves behind, so the next launch asks for the log-in without a
    // first one having to be played.
    Settings::SetStoredValue(FBIntegration::kLoginAnswerKey, FBIntegration::kAskNextLaunch);
    Launch();
  }

  engine_test::TempFolder folder;
  bool initFails = false;
};

TEST_F(FBIntegrationTest, AnAlreadyInitialisedNetworkHearsTheLaunchAtOnceWithoutInitialisingAgain) {
  // An answer already given keeps the log-in window out of a test that is about something else.
  Settings::SetStoredValue(FBIntegration::kLoginAnswerKey, "declined");
  SocialNetwork::Init(nullptr, nullptr);
  Frames(1);
  ASSERT_TRUE(SocialNetwork::IsInitialized());
  // No frame has run when the count is taken, so the 1 can come only from the component's
  // creation. The three frames after it give a late callback the chance to add a second line.
  Load(/*runFrame=*/false);
  EXPECT_EQ(Activations(), 1u) << "reported at creation";
  Frames(3);
  EXPECT_EQ(Activations(), 1u) << "an InitCallback would have reported the launch a second time";
}

TEST_F(FBIntegrationTest, EveryLaunchAddsALineToTheActivationLog) {
  Settings::SetStoredValue(FBIntegration::kLoginAnswerKey, "declined");
  for (size_t launch = 1; launch <= 3; ++launch) {
    Launch();
    EXPECT_EQ(Activations(), launch);
  }
}

// No answer is stored at the start. The first launch shows nothing and leaves game time running,
// and the second, with nothing changed by the test, shows the log-in.
TEST_F(FBIntegrationTest, TheFirstLaunchLeavesTheLogInToTheNextOne) {
  Launch();
  Frames(2);
  EXPECT_FALSE(SocialNetwork::IsLogInShown());
  EXPECT_EQ(engine::Time::timeScale(), 1.f);
  Launch();
  EXPECT_TRUE(SocialNetwork::IsLogInShown());
}

TEST_F(FBIntegrationTest, ALaunchThatOffersAnEndlessGamePutAsideLeavesTheLogInToTheNextOne) {
  Settings::SetStoredValue(EndlessGameState::kStoreKey, "{}");
  LaunchAgain();
  Frames(2);
  EXPECT_FALSE(SocialNetwork::IsLogInShown());
  engine::KeyValueStore(folder / "device.sqlite").DeleteKey(EndlessGameState::kStoreKey);
  Launch();
  EXPECT_TRUE(SocialNetwork::IsLogInShown());
}

TEST_F(FBIntegrationTest, AFailedInitialisationIsLoggedAndNoLaunchIsReported) {
  initFails = true;
  // The log-in is due in this launch, but the network never comes up. It is logged as cancelled
  // although no one saw it, and the stored answer must not change to a refusal.
  LaunchAgain();
  Frames(2);
  EXPECT_TRUE(Log::Contains("Failed to Initialize the Facebook SDK"));
  EXPECT_EQ(Activations(), 0u);
  EXPECT_FALSE(SocialNetwork::IsLogInShown());
  EXPECT_TRUE(Log::Contains("User cancelled login"));
  EXPECT_EQ(Settings::GetStoredValue(FBIntegration::kLoginAnswerKey), FBIntegration::kAskNextLaunch)
      << "a log-in that was never shown is asked for again next time";
}

TEST_F(FBIntegrationTest, AnAcceptedLogInLogsTheIdThenEachPermissionAndGameTimeStandsStillMeanwhile) {
  LaunchAgain();
  ASSERT_TRUE(SocialNetwork::IsLogInShown());
  EXPECT_EQ(engine::Time::timeScale(), 0.f);
  const float before = engine::Time::time();
  Frames(5);
  // Exact equality is right here: with a time scale of 0 a frame adds nothing at all.
  EXPECT_EQ(engine::Time::time(), before);

  Log::Clear();
  // The answer takes effect within this call. The time scale, the token and the log lines are
  // checked without another frame.
  ASSERT_TRUE(SocialNetwork::AnswerLogIn(true));
  EXPECT_EQ(engine::Time::timeScale(), 1.f);
  const auto token = SocialNetwork::CurrentAccessToken();
  ASSERT_TRUE(token);
  EXPECT_EQ(InfoLines(), (std::vector<std::string>{token->userId, "public_profile", "email"}));
  EXPECT_EQ(Settings::GetStoredValue(FBIntegration::kLoginAnswerKey), "accepted");
}

TEST_F(FBIntegrationTest, ACancelledLogInIsLoggedAndEitherAnswerIsNotAskedForAgain) {
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept ? "accepted" : "cancelled");
    // A separate store for each round, so the first round's answer cannot decide the second.
    Settings::UseStore(std::make_shared<engine::KeyValueStore>(folder / (accept ? "a.sqlite" : "c.sqlite")));
    LaunchAgain();
    ASSERT_TRUE(SocialNetwork::IsLogInShown());
    Log::Clear();
    ASSERT_TRUE(SocialNetwork::AnswerLogIn(accept));
    EXPECT_EQ(Log::Contains("User cancelled login"), !accept);
    EXPECT_EQ(engine::Time::timeScale(), 1.f);

    // Launch and not LaunchAgain, which would overwrite the answer just given and ask again.
    Launch();
    Frames(2);
    EXPECT_FALSE(SocialNetwork::IsLogInShown()) << "the next launch does not ask again";
  }
}

TEST_F(FBIntegrationTest, ShareResultsAreLoggedInTheirThreeForms) {
  struct Case {
    engine::ShareResult result;
    std::string logged;
  };
  // The first field decides before the others: `{true, "", "9_1"}` logs an error with empty text
  // although a third field is present. Otherwise a non-empty second field is logged as the error,
  // then a non-empty third by itself, and with neither the plain success line.
  const Case cases[] = {
      {{true, "", ""}, "ShareLink Error: "},
      {{true, "", "9_1"}, "ShareLink Error: "},
      {{false, "No network", ""}, "ShareLink Error: No network"},
      {{false, "", ""}, "ShareLink success!"},
      {{false, "", "1234567890_987654321"}, "1234567890_987654321"},
  };
  Settings::SetStoredValue(FBIntegration::kLoginAnswerKey, "declined");
  // A stand-in handler, so nothing is opened for real.
  const fs::path opener = folder / "xdg-open";
  // The stream is a temporary, so the script is written out and closed by the end of this
  // statement, before anything can run it.
  std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
  chmod(opener.c_str(), 0755);
  // The test's folder comes first in the search path, so its xdg-open is found ahead of the
  // system's. The system folders stay for the commands a script needs.
  engine_test::ScopedEnv path("PATH", folder.Path().string() + ":/usr/bin:/bin");
  Launch();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    SocialNetwork::SetShareOutcome(c.result);
    Log::Clear();
    Integration()->SendMessage("ShareLink", 0);
    Frames(1);
    EXPECT_EQ(InfoLines(), std::vector<std::string>{c.logged});
  }
}

TEST_F(FBIntegrationTest, ShareLinkPutsTheStorePageOnTheClipboardAndSaysSo) {
  Settings::SetStoredValue(FBIntegration::kLoginAnswerKey, "declined");
  Launch();
  engine::Clipboard::SetText("");

  Integration()->SendMessage("ShareLink", 0);
  Frames(1);
  EXPECT_EQ(InfoLines().back(), "ShareLink success!");
  EXPECT_EQ(engine::Clipboard::GetText(), SuppliedSettings::Get().storePageUrl);
  EXPECT_NE(engine.GetScene().FindPath("LinkCopiedDialog"), nullptr);
}
