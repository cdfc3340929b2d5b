// The shipped scene's ad controls: the main menu's bonus break and native card, the store's
// video, each reaching the advertising controller.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "online/AdsScript.h"
#include "platform/ads/AdNetwork.h"
#include "platform/ads/FullScreenAd.h"
#include "platform/ads/RewardBasedVideoAd.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "gameplay/TouchScript.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/render/Camera.h"
#include "platform/core/Time.h"
#include "platform/scene/Resources.h"
#include "platform/services/KeyValueStore.h"
#include "platform/social/SocialNetwork.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/ScopedEnv.h"

namespace {

using namespace engine;

class AdsSceneTest : public ::testing::Test {
 protected:
  AdsSceneTest() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Log::SetEcho(false);
    Log::Clear();
    AdNetwork::Reset();
    RewardBasedVideoAd::Reset();
    Settings::UseStore(std::make_shared<KeyValueStore>(folder / "device.sqlite"));
    engine.LoadScene(Resources::Root() / "Scenes/Main.json");
    Seconds(1);
    ads = GameObject::Find("IntegrationObject")->GetComponent<AdsScript>();
  }
  ~AdsSceneTest() override {
    RewardBasedVideoAd::Reset();
    AdNetwork::Reset();
    Time::SetTimeScale(1);
    Settings::UseStore(nullptr);
    SocialNetwork::SetDataFolder("");
  }

  void Seconds(float s) {
    for (int i = 0, n = static_cast<int>(std::lround(s * 60)); i < n; ++i) engine.Frame(1 / 60.f);
  }
  GameObject* At(const std::string& path) {
    GameObject* o = engine.GetScene().FindPath(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  void Click(const std::string& path) {
    GameObject* o = At(path);
    ASSERT_NE(o, nullptr);
    o->GetComponent<Button>()->Click();
  }

  engine_test::TempFolder folder;
  engine_test::ScopedEnv dataHome{"XDG_DATA_HOME", folder.Path().string()};
  engine_test::ScopedEnv fill{"BALLGAME_AD_FILL", std::nullopt};
  Engine engine{std::make_unique<HeadlessBackend>(1080, 1920)};
  AdsScript* ads = nullptr;
};

constexpr const char* kCard = "BallGame/MainMenuPanel/Main/NativeAdPanel";

TEST_F(AdsSceneTest, TheMenusNativeCardIsThePanelOfTheAds) {
  ASSERT_NE(ads, nullptr);
  EXPECT_EQ(ads->nativePanel, At(std::string(kCard) + "/NativeAd"));
  EXPECT_EQ(ads->noAds, At(std::string(kCard) + "/NoAds"));
  ASSERT_NE(ads->image, nullptr);
  ASSERT_NE(ads->imageInfo, nullptr);
  ASSERT_NE(ads->ad, nullptr);
  ASSERT_NE(ads->headline, nullptr);
  ASSERT_NE(ads->inButtonText, nullptr);
  EXPECT_EQ(ads->inButtonText->gameObject(), At(std::string(kCard) + "/NativeAd/Action/Label"));
  EXPECT_FALSE(ads->nativePanel->activeSelf()) << "the stand-by shows first";
  EXPECT_TRUE(ads->noAds->activeSelf());
}

TEST_F(AdsSceneTest, TheBonusBreakShowsAnInterstitialAndBringsInTheNativeCard) {
  ASSERT_TRUE(ads->unifiedNativeAdLoaded);
  Click(std::string(kCard) + "/NoAds/ShowButton");
  EXPECT_EQ(FullScreenAd::Covering(), 1);
  EXPECT_EQ(Time::timeScale(), 0);
  EXPECT_TRUE(ads->nativePanel->activeSelf());
  EXPECT_FALSE(ads->noAds->activeSelf());
  EXPECT_EQ(ads->headline->text, ads->nativeAd->GetHeadlineText());
  EXPECT_NE(ads->image->texture, nullptr);

  auto shown = GameObject::Find("InterstitialAd");
  ASSERT_NE(shown, nullptr);
  shown->FindChild("Frame/Close")->GetComponent<Button>()->Click();
  EXPECT_EQ(Time::timeScale(), 1);

  Click(std::string(kCard) + "/NativeAd/Close");
  EXPECT_FALSE(ads->nativePanel->activeSelf());
  EXPECT_TRUE(ads->noAds->activeSelf());
}

TEST_F(AdsSceneTest, TheStoresVideoPaysFiftyCrystalsIntoTheMenusCounter) {
  const int start = Settings::GetCrystals();
  Click("BallGame/StorePanel/Main/CrystalsPage/WatchVideo/WatchButton");
  ASSERT_TRUE(RewardBasedVideoAd::Instance()->IsPlaying());
  Seconds(FullScreenAd::kVideoSeconds + 0.2f);
  RewardBasedVideoAd::Instance()->CloseShown();
  EXPECT_EQ(Settings::GetCrystals(), start + 50);
  EXPECT_EQ(At("BallGame/MainMenuPanel/Header/CrystalText")->GetComponent<Text>()->text, std::to_string(start + 50));
}

TEST_F(AdsSceneTest, ThePlayBannerStaysBelowTheLauncherAndTheAimZone) {
  ads->DisplayBannerAds();
  Seconds(AdNetwork::kLoadSeconds + 0.1f);
  ASSERT_TRUE(ads->bannerView->IsLoaded());
  ASSERT_NE(TouchScript::startBall, nullptr);
  // Its top edge, in pixels from the bottom of the screen, then in the play field's units.
  const float top = Screen::height() - ads->bannerView->GetPosition().y;
  EXPECT_GT(top, 100) << "a banner of its full height";
  const float bannerTop = Camera::main()->ScreenToWorldPoint({Screen::width() / 2.0f, top, 0}).y;
  const GameObject& launcher = *TouchScript::startBall;
  const float launcherBottom = launcher.Position().y - 0.5f * launcher.LossyScale().y;
  EXPECT_LT(bannerTop, launcherBottom);
  EXPECT_LT(bannerTop, -0.65f) << "the lowest touch that aims";
}

}  // namespace
