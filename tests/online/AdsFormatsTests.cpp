// The advertising controller's interstitials, rewarded videos and native ad, on a loaded
// first-run record so that rewards are saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "online/AdsScript.h"
#include "online/SuppliedSettings.h"
#include "platform/ads/AdNetwork.h"
#include "platform/ads/FullScreenAd.h"
#include "platform/core/Time.h"
#include "platform/scene/Resources.h"
#include "platform/services/DeviceId.h"
#include "platform/services/Json.h"
#include "platform/ui/Button.h"
#include "tests/progress/ProgressFixture.h"
#include "tests/support/ScopedEnv.h"

namespace {

using namespace engine;
using engine_test::ScopedEnv;

class AdsFormatsTest : public ProgressTest {
 protected:
  AdsFormatsTest() {
    Resources::SetRoot(Resources::Root());
    AdNetwork::Reset();
    RewardBasedVideoAd::Reset();
    StartFresh();
    owner = GameObject::Create("IntegrationObject");
    ads = owner->AddComponent<AdsScript>();
    // The native panel as the menu lays it out: the ad's parts inside, the stand-by beside.
    panel = GameObject::Create("NativeAd");
    standBy = GameObject::Create("NoAds");
    ads->nativePanel = panel.get();
    ads->noAds = standBy.get();
    ads->image = GameObject::Create("Icon", panel.get())->AddComponent<RawImage>();
    ads->imageInfo = GameObject::Create("AdChoices", panel.get())->AddComponent<RawImage>();
    ads->ad = GameObject::Create("Advertiser", panel.get())->AddComponent<Text>();
    ads->headline = GameObject::Create("Headline", panel.get())->AddComponent<Text>();
    auto button = GameObject::Create("Action", panel.get());
    button->AddComponent<Button>();
    ads->inButtonText = GameObject::Create("Label", button.get())->AddComponent<Text>();
    panel->SetActive(false);
  }
  ~AdsFormatsTest() override {
    Time::SetTimeScale(1);
    RewardBasedVideoAd::Reset();
    AdNetwork::Reset();
  }

  void Seconds(float seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }
  void Loaded() { Seconds(AdNetwork::kLoadSeconds + 0.1f); }

  int SavedCrystals() const {
    std::string error;
    auto record = ParseJson(Saved(), &error);
    return record && record->contains("crystals") ? (*record)["crystals"].get<int>() : -1;
  }

  static std::vector<std::string> Lines(Log::Level level) {
    std::vector<std::string> lines;
    for (const auto& e : Log::Entries())
      if (e.level == level) lines.push_back(e.text);
    return lines;
  }
  static int Count(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
  }

  // Shows the ready video and plays it to its end.
  void WatchVideo() {
    ASSERT_TRUE(ads->rewardBasedVideo->IsLoaded());
    ads->DiplayRewardVideo();
    ASSERT_TRUE(ads->rewardBasedVideo->IsPlaying());
    Seconds(FullScreenAd::kVideoSeconds + 0.1f);
    ads->rewardBasedVideo->CloseShown();
    Loaded();
  }

  ScopedEnv dataHome{"XDG_DATA_HOME", folder.Path().string()};  // this device's id is kept there
  ScopedEnv fill{"BALLGAME_AD_FILL", std::nullopt};
  ScopedEnv testDevices{"BALLGAME_AD_TEST_DEVICES", std::nullopt};
  GameObjectPtr owner, panel, standBy;
  AdsScript* ads = nullptr;
};

TEST_F(AdsFormatsTest, InitPreparesEveryKindForItsOwnUnit) {
  ads->Init();
  const SuppliedSettings settings = SuppliedSettings::Get();
  ASSERT_NE(ads->interstitial, nullptr);
  ASSERT_EQ(ads->rewardBasedVideo, RewardBasedVideoAd::Instance());
  ASSERT_NE(ads->NativeAdLoader(), nullptr);
  EXPECT_EQ(ads->interstitial->UnitId(), settings.adInterstitialUnitId);
  EXPECT_EQ(ads->rewardBasedVideo->UnitId(), settings.adRewardedUnitId);
  EXPECT_EQ(ads->NativeAdLoader()->UnitId(), settings.adNativeUnitId);
  EXPECT_TRUE(ads->NativeAdLoader()->ForUnifiedNativeAds());
  EXPECT_FALSE(ads->interstitial->IsLoaded()) << "loads take their time";
  EXPECT_FALSE(ads->rewardBasedVideo->IsLoaded());
  Loaded();
  EXPECT_TRUE(ads->interstitial->IsLoaded());
  EXPECT_TRUE(ads->rewardBasedVideo->IsLoaded());
  EXPECT_TRUE(ads->unifiedNativeAdLoaded);
  EXPECT_FALSE(ads->interstitial->IsShowing()) << "nothing is shown unasked";
  EXPECT_EQ(Time::timeScale(), 1);
}

TEST_F(AdsFormatsTest, EveryKindOfRequestNamesTheTestDevicesOnlyWhenNotPublishing) {
  std::string device = DeviceIdentifier();
  std::transform(device.begin(), device.end(), device.begin(), [](unsigned char c) { return std::toupper(c); });
  const auto fixed = SuppliedSettings::Get().adTestDevices;
  ASSERT_EQ(fixed.size(), 2u);
  const std::vector<std::string> testDevices = {AdRequest::kTestDeviceSimulator, fixed[0], fixed[1], device};
  for (const bool publishing : {true, false}) {
    SCOPED_TRACE(publishing ? "publishing" : "in the making");
    ads->publishingApp = publishing;
    ads->Init();
    const std::vector<std::string> want = publishing ? std::vector<std::string>{} : testDevices;
    EXPECT_EQ(ads->bannerView->Request().TestDevices(), want);
    EXPECT_EQ(ads->interstitial->Request().TestDevices(), want);
    EXPECT_EQ(ads->rewardBasedVideo->Request().TestDevices(), want);
    EXPECT_EQ(ads->NativeAdLoader()->Request().TestDevices(), want);
    Loaded();
    ads->LoadIntestellarAds();
    ads->interstitial.reset();
    Frames(1);
    // The ad shown says it is a test ad exactly when its request named test devices.
    auto shown = GameObject::Find("InterstitialAd");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->FindChild("Frame/Badge/Label")->GetComponent<Text>()->text, publishing ? "Ad" : "Test Ad");
    shown->GetComponent<FullScreenAd>()->Close();
    Frames(1);
  }
}

TEST_F(AdsFormatsTest, EveryWatchedVideoPaysFiftyCrystalsAndIsSaved) {
  AdNetwork::SetReward({"coins", 7});  // what the network says does not change the grant
  ads->Init();
  Loaded();
  const int start = Settings::GetCrystals();
  for (int video = 1; video <= 3; ++video) {
    SCOPED_TRACE(video);
    Log::Clear();
    WatchVideo();
    EXPECT_EQ(Settings::GetCrystals(), start + 50 * video);
    EXPECT_EQ(SavedCrystals(), start + 50 * video) << "saved with every reward";
    EXPECT_EQ(Count(Lines(Log::Level::Info), "User rewarded with: 7 coins"), 1);
    EXPECT_EQ(Count(Lines(Log::Level::Info), "True"), 1);
  }
  EXPECT_EQ(Settings::GetCrystals(), start + 150);
  EXPECT_EQ(ads->rewardBasedVideo->RewardedListenerCount(), 1) << "the handler is attached once";
}

TEST_F(AdsFormatsTest, ARewardIsPaidOncePerVideoWatchedToItsEnd) {
  ads->Init();
  Loaded();
  const int start = Settings::GetCrystals();

  // Closed early: no reward event, and one that comes anyway pays nothing.
  ads->DiplayRewardVideo();
  ASSERT_TRUE(ads->rewardBasedVideo->IsPlaying());
  Seconds(FullScreenAd::kVideoSeconds / 2);
  EXPECT_GT(ads->rewardBasedVideo->Remaining(), 0);
  ads->rewardBasedVideo->CloseShown();
  Seconds(FullScreenAd::kVideoSeconds);
  ads->HandleRewardBasedVideoRewarded(ads->rewardBasedVideo, {"Crystals", 50});
  EXPECT_EQ(Settings::GetCrystals(), start);

  // Watched to its end: one payment, however often the event is repeated.
  Loaded();
  WatchVideo();
  EXPECT_EQ(Settings::GetCrystals(), start + 50);
  ads->HandleRewardBasedVideoRewarded(ads->rewardBasedVideo, {"Crystals", 50});
  ads->HandleRewardBasedVideoRewarded(ads->rewardBasedVideo, {"Crystals", 50});
  EXPECT_EQ(Settings::GetCrystals(), start + 50);
  EXPECT_EQ(SavedCrystals(), start + 50);
}

TEST_F(AdsFormatsTest, NoVideoReadyChangesNothingButAsksForTheNextOne) {
  ads->Init();  // still loading
  const int start = Settings::GetCrystals();
  const std::weak_ptr<GameObject> loading = ads->rewardBasedVideo->LoadingObject();
  Log::Clear();
  ads->DiplayRewardVideo();
  EXPECT_EQ(Lines(Log::Level::Info), std::vector<std::string>{"False"});
  EXPECT_FALSE(ads->rewardBasedVideo->IsPlaying());
  EXPECT_EQ(Time::timeScale(), 1);
  Frames(1);
  EXPECT_TRUE(loading.expired()) << "the load that was under way is replaced";
  ASSERT_NE(ads->rewardBasedVideo->LoadingObject(), nullptr);
  Loaded();
  EXPECT_TRUE(ads->rewardBasedVideo->IsLoaded()) << "by a new request";
  EXPECT_EQ(Settings::GetCrystals(), start);
  EXPECT_FALSE(store->HasKey("Save")) << "nothing was saved";
}

TEST_F(AdsFormatsTest, AFullScreenAdStopsGameTimeUntilItIsClosed) {
  ads->Init();
  Loaded();
  Time::SetTimeScale(2);  // a speeded-up volley
  ads->LoadIntestellarAds();
  EXPECT_EQ(Time::timeScale(), 0);
  const float before = Time::time();
  Seconds(1);
  EXPECT_EQ(Time::time(), before) << "the game under the ad stands still";
  auto shown = GameObject::Find("InterstitialAd");
  ASSERT_NE(shown, nullptr);
  shown->FindChild("Frame/Close")->GetComponent<Button>()->Click();
  EXPECT_EQ(Time::timeScale(), 2) << "and runs on at its own speed";
  Seconds(1);
  EXPECT_GT(Time::time(), before);

  Loaded();
  ads->DiplayRewardVideo();
  EXPECT_EQ(Time::timeScale(), 0);
  Seconds(FullScreenAd::kVideoSeconds + 0.1f);
  EXPECT_EQ(Time::timeScale(), 0) << "an ended video covers the game until it is closed";
  ads->rewardBasedVideo->CloseShown();
  EXPECT_EQ(Time::timeScale(), 2);
}

TEST_F(AdsFormatsTest, TheInterstitialIsReplacedOnEveryShowAttempt) {
  ads->Init();
  // Still loading: nothing is shown and the load is replaced.
  engine::InterstitialAd* first = ads->interstitial.get();
  const std::weak_ptr<GameObject> firstObject = ads->interstitial->Object();
  ads->LoadIntestellarAds();
  EXPECT_NE(ads->interstitial.get(), first);
  Frames(1);
  EXPECT_TRUE(firstObject.expired());
  EXPECT_EQ(Time::timeScale(), 1);

  // Ready: shown, and a fresh one loads behind it; the shown ad stays until closed.
  Loaded();
  const std::weak_ptr<GameObject> ready = ads->interstitial->Object();
  ads->LoadIntestellarAds();
  Frames(1);
  ASSERT_FALSE(ready.expired());
  EXPECT_TRUE(ready.lock()->FindChild("Frame")->activeInHierarchy());
  EXPECT_NE(ads->interstitial->Object(), ready.lock());
  EXPECT_FALSE(ads->interstitial->IsLoaded());
  Loaded();
  EXPECT_TRUE(ads->interstitial->IsLoaded());
  ready.lock()->GetComponent<FullScreenAd>()->Close();
  Frames(1);
  EXPECT_TRUE(ready.expired());
}

TEST_F(AdsFormatsTest, TheNativeAdIsShownOnceAndDroppedByHide) {
  ads->Init();
  ads->ShowNativeBanner();
  EXPECT_FALSE(panel->activeSelf()) << "before it arrives nothing changes";
  EXPECT_TRUE(standBy->activeSelf());
  Log::Clear();
  Loaded();
  EXPECT_EQ(Count(Lines(Log::Level::Info), "Unified native ad loaded!!!"), 1);
  EXPECT_EQ(Count(Lines(Log::Level::Error), "Unified native ad loaded!!!"), 0) << "news, not an error";
  ASSERT_TRUE(ads->unifiedNativeAdLoaded);
  ASSERT_NE(ads->nativeAd, nullptr);

  ads->ShowNativeBanner();
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_FALSE(standBy->activeSelf());
  EXPECT_FALSE(ads->unifiedNativeAdLoaded);
  EXPECT_EQ(ads->image->texture, ads->nativeAd->GetIconTexture());
  ASSERT_NE(ads->image->texture, nullptr);
  EXPECT_NE(ads->image->texture->Data(), nullptr) << "the picture came in memory, not as a file";
  EXPECT_EQ(ads->imageInfo->texture, ads->nativeAd->GetAdChoicesLogoTexture());
  EXPECT_EQ(ads->ad->text, ads->nativeAd->GetAdvertiserText());
  EXPECT_EQ(ads->headline->text, ads->nativeAd->GetHeadlineText());
  EXPECT_EQ(ads->inButtonText->text, ads->nativeAd->GetCallToActionText());
  EXPECT_FALSE(ads->headline->text.empty());
  EXPECT_EQ(ads->nativeAd->IconImageObject(), ads->image->gameObject());
  EXPECT_EQ(ads->nativeAd->AdChoicesLogoObject(), ads->imageInfo->gameObject());
  EXPECT_EQ(ads->nativeAd->HeadlineTextObject(), ads->headline->gameObject());
  EXPECT_EQ(ads->nativeAd->AdvertiserTextObject(), ads->ad->gameObject());
  EXPECT_EQ(ads->nativeAd->CallToActionObject(), ads->inButtonText->gameObject());
  EXPECT_EQ(ads->nativeAd->Impressions(), 1);
  ads->inButtonText->gameObject()->Parent()->GetComponent<Button>()->Click();
  EXPECT_EQ(ads->nativeAd->Clicks(), 1) << "the panel's button counts for the ad";

  // Once shown, later calls leave the panel as it is; hide keeps the stand-by up for good.
  ads->headline->text = "kept";
  ads->ShowNativeBanner();
  EXPECT_EQ(ads->headline->text, "kept");
  ads->HideNativeBanner();
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(standBy->activeSelf());
  ads->ShowNativeBanner();
  EXPECT_FALSE(panel->activeSelf());
  Seconds(2);
  EXPECT_FALSE(ads->unifiedNativeAdLoaded) << "no second native ad is asked for";
}

TEST_F(AdsFormatsTest, HideBeforeShowDropsTheArrivedNativeAd) {
  ads->Init();
  Loaded();
  ASSERT_TRUE(ads->unifiedNativeAdLoaded);
  ads->HideNativeBanner();
  ads->ShowNativeBanner();
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(standBy->activeSelf());
  EXPECT_EQ(ads->image->texture, nullptr);
  EXPECT_EQ(ads->headline->text, "");
}

TEST_F(AdsFormatsTest, TheGamePlaysOnWhenNoAdArrives) {
  struct Case {
    const char* env;
    const char* why;
  };
  for (const Case c : {Case{"none", "No fill"}, Case{"fail", "Network error"}}) {
    SCOPED_TRACE(c.env);
    ScopedEnv failing{"BALLGAME_AD_FILL", c.env};
    AdNetwork::Reset();
    Log::Clear();
    const int start = Settings::GetCrystals();
    ads->Init();
    Loaded();
    EXPECT_EQ(Count(Lines(Log::Level::Info), std::string("Native ad failed to load: ") + c.why), 1);
    EXPECT_EQ(ads->interstitial->LoadError(), c.why);
    ads->DisplayBannerAds();
    ads->LoadIntestellarAds();
    ads->DiplayRewardVideo();
    ads->ShowNativeBanner();
    Seconds(FullScreenAd::kVideoSeconds + 1);
    EXPECT_EQ(FullScreenAd::Covering(), 0);
    EXPECT_EQ(Time::timeScale(), 1);
    const float before = Time::time();
    Seconds(1);
    EXPECT_GT(Time::time(), before) << "game time runs";
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(standBy->activeSelf());
    EXPECT_EQ(Settings::GetCrystals(), start);
    EXPECT_FALSE(ads->interstitial->IsLoaded()) << "asked again, and failing again";
    EXPECT_FALSE(ads->rewardBasedVideo->IsLoaded());
    ads->HideBanner();
  }
}

}  // namespace
