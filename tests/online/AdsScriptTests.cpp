// The advertising controller's banner: one hidden banner per request, shown and replaced by the
// play controller's calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "online/AdsScript.h"
#include "online/SuppliedSettings.h"
#include "platform/ads/AdNetwork.h"
#include "platform/scene/Resources.h"
#include "platform/scene/SceneLoader.h"
#include "platform/services/DeviceId.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/HeadlessEngine.h"
#include "tests/support/ScopedEnv.h"

namespace {

using namespace engine;
using engine_test::ScopedEnv;
using engine_test::TempFolder;

// The ad network, the reward video and the settings are process-wide, so they are cleared on both
// sides of a test. The environment members at the bottom of the class are built before the
// constructor's body runs, which is why the overrides are already gone when the settings are read
// there.
class AdsScriptTest : public HeadlessEngineTest {
 protected:
  AdsScriptTest() {
    // The settings are read afresh, without this machine's overrides (unset above).
    Resources::SetRoot(Resources::Root());
    AdNetwork::Reset();
    RewardBasedVideoAd::Reset();
  }
  // This body runs before the members are destroyed, so the ads are torn down while the data
  // folder and the variables are still in place.
  ~AdsScriptTest() override {
    RewardBasedVideoAd::Reset();
    AdNetwork::Reset();
  }

  // "IntegrationObject" as the scene describes it, with these fields of AdsScript.
  AdsScript* Load(const std::string& fields = "") {
    // The fields are pasted straight after the component's type, so a non-empty string must begin
    // with a comma, as in `, "publishingApp": false`. An empty one leaves the script's defaults.
    const auto scene = SceneLoader::Json::parse(R"({"objects": [{"name": "IntegrationObject", "components": [{"type": "AdsScript")" +
                                   fields + "}]}]}");
    SceneLoader::LoadScene(engine.GetScene(), scene, "test scene");
    return GameObject::Find("IntegrationObject")->GetComponent<AdsScript>();
  }

  // Counts 60 frames to the second and rounds to the nearest: 0.5 gives 30 frames.
  void Seconds(float seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }

  std::vector<GameObjectPtr> Banners() {
    std::vector<GameObjectPtr> out;
    // Banners are looked for among the scene's roots, since they are not children of the
    // controller. One marked as destroyed but still listed is not counted.
    for (const auto& root : engine.GetScene().Roots())
      if (root->name == "BannerAd" && !root->IsDestroyed()) out.push_back(root);
    return out;
  }

  // Asks whether the banner is on screen, which is more than IsShown(): a banner told to show but
  // still loading is shown and not yet drawn.
  static bool Drawn(const BannerView& view) {
    auto object = view.Object();
    return object && object->FindChild("Frame")->activeInHierarchy();
  }

  static std::vector<std::string> ErrorLines() {
    std::vector<std::string> lines;
    for (const auto& e : Log::Entries())
      if (e.level == Log::Level::Error) lines.push_back(e.text);
    return lines;
  }

  // The folder is declared ahead of the variable that holds its path, so it is built first and
  // removed last.
  TempFolder data;
  ScopedEnv dataHome{"XDG_DATA_HOME", data.Path().string()};  // this device's id is kept there
  ScopedEnv fill{"BALLGAME_AD_FILL", std::nullopt};
  ScopedEnv appId{"BALLGAME_AD_APPLICATION_ID", std::nullopt};
  ScopedEnv unitId{"BALLGAME_AD_BANNER_UNIT_ID", std::nullopt};
  ScopedEnv testDevices{"BALLGAME_AD_TEST_DEVICES", std::nullopt};
};

TEST_F(AdsScriptTest, InitStartsTheNetworkAndPreparesOneHiddenBanner) {
  AdsScript* ads = Load();
  EXPECT_TRUE(ads->publishingApp) << "the scene's default";
  EXPECT_EQ(ads->bannerView, nullptr);
  ads->Init();

  const SuppliedSettings settings = SuppliedSettings::Get();
  EXPECT_TRUE(AdNetwork::IsInitialized());
  EXPECT_EQ(AdNetwork::ApplicationId(), settings.adApplicationId);
  ASSERT_NE(ads->bannerView, nullptr);
  EXPECT_EQ(ads->bannerView->UnitId(), settings.adBannerUnitId);
  EXPECT_EQ(ads->bannerView->Position(), AdPosition::Bottom);
  EXPECT_EQ(ads->bannerView->ReferenceSize(), Vector2(832, 130)) << "the standard banner";
  EXPECT_FALSE(ads->bannerView->IsShown());
  EXPECT_EQ(Banners().size(), 1u);

  Seconds(0.5f);
  EXPECT_TRUE(ads->bannerView->IsLoaded()) << "it was asked to load";
  EXPECT_FALSE(Drawn(*ads->bannerView)) << "and stays hidden until shown";
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
  EXPECT_TRUE(Log::Contains("Unified native ad loaded!!!")) << "the native ad's arrival is news, not an error";
}

TEST_F(AdsScriptTest, DisplayBannerAdsShowsItAndLogsItsPosition) {
  AdsScript* ads = Load();
  ads->Init();
  Log::Clear();
  ads->DisplayBannerAds();
  EXPECT_TRUE(ads->bannerView->IsShown());
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
  EXPECT_TRUE(Log::Contains("(124, 1790)"));
  Seconds(0.5f);
  EXPECT_TRUE(Drawn(*ads->bannerView)) << "it appears once its ad has loaded";
}

TEST_F(AdsScriptTest, HideBannerTwiceLeavesExactlyOneFreshHiddenBanner) {
  AdsScript* ads = Load();
  ads->Init();
  Seconds(0.5f);
  ads->DisplayBannerAds();
  ASSERT_TRUE(Drawn(*ads->bannerView));
  // Weak pointers watch the old banners without keeping them alive, so expiry later proves that
  // nothing else holds them.
  const std::weak_ptr<GameObject> shown = ads->bannerView->Object();

  ads->HideBanner();
  EXPECT_FALSE(shown.lock()->activeInHierarchy()) << "hidden at once";
  const std::weak_ptr<GameObject> second = ads->bannerView->Object();
  // The second call comes before a frame has run, so it replaces a banner that has not loaded yet.
  // That one must go as well, or two would be left.
  ads->HideBanner();
  // Gives the destroyed banners a frame to be released before they are counted.
  Frames(1);

  ASSERT_EQ(Banners().size(), 1u);
  EXPECT_TRUE(shown.expired());
  EXPECT_TRUE(second.expired());
  EXPECT_EQ(Banners()[0], ads->bannerView->Object());
  EXPECT_FALSE(ads->bannerView->IsShown());
  EXPECT_FALSE(ads->bannerView->IsLoaded()) << "a new banner, still loading";
  Seconds(0.5f);
  EXPECT_TRUE(ads->bannerView->IsLoaded());
  EXPECT_FALSE(Drawn(*ads->bannerView));
}

TEST_F(AdsScriptTest, RequestsNameTheTestDevicesOnlyWhileTheGameIsNotPublished) {
  std::string device = DeviceIdentifier();
  // The request carries the device's id in upper case. The character is taken as unsigned because
  // toupper is undefined for negative values.
  std::transform(device.begin(), device.end(), device.begin(), [](unsigned char c) { return std::toupper(c); });
  const auto fixed = SuppliedSettings::Get().adTestDevices;
  ASSERT_EQ(fixed.size(), 2u);
  // The lists are compared as vectors, so the order counts too: simulator, the two fixed devices,
  // then this one.
  const std::vector<std::string> testDevices = {AdRequest::kTestDeviceSimulator, fixed[0], fixed[1], device};

  struct Case {
    const char* fields;
    std::vector<std::string> want;
  };
  // Leaving the field out and setting it to true both give an empty list.
  const Case cases[] = {{"", {}}, {R"(, "publishingApp": true)", {}}, {R"(, "publishingApp": false)", testDevices}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    AdsScript* ads = Load(c.fields);
    ads->Init();
    EXPECT_EQ(ads->bannerView->Request().TestDevices(), c.want);
    // HideBanner prepares a new banner with a request of its own, which must name the same devices
    // as the one from Init.
    ads->HideBanner();
    EXPECT_EQ(ads->bannerView->Request().TestDevices(), c.want) << "every request";
    // The object is removed before the next round, so that Find cannot return the controller with
    // the previous round's fields.
    Destroy(ads->gameObject());
    Frames(1);
  }
}

TEST_F(AdsScriptTest, BeforeInitTheBannerCallsActOnNoBanner) {
  AdsScript* ads = Load();
  ads->DisplayBannerAds();
  ads->HideBanner();
  ads->DisplayBannerAds();
  Frames(1);
  EXPECT_EQ(ads->bannerView, nullptr);
  EXPECT_TRUE(Banners().empty());
  EXPECT_EQ(ErrorLines(), std::vector<std::string>{});
  EXPECT_FALSE(AdNetwork::IsInitialized());
}

TEST_F(AdsScriptTest, TheBannerLeavesWithItsController) {
  AdsScript* ads = Load();
  ads->Init();
  ads->DisplayBannerAds();
  Seconds(0.5f);
  ASSERT_EQ(Banners().size(), 1u);
  // The banner is a root of its own, so destroying the controller's object does not take it along
  // as a child. The controller has to remove it.
  Destroy(ads->gameObject());
  Frames(2);
  EXPECT_TRUE(Banners().empty());
}

}  // namespace
