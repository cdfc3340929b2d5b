// The ad network's full-screen ads (interstitials, rewarded videos), its native ads and the
// pictures they bring in memory.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/ads/AdNetwork.h"
#include "platform/ads/FullScreenAd.h"
#include "platform/ads/InterstitialAd.h"
#include "platform/ads/NativeAd.h"
#include "platform/ads/RewardBasedVideoAd.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Renderer.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiLayout.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/HeadlessEngine.h"
#include "tests/support/ScopedEnv.h"

namespace engine {
namespace {

using engine_test::ScopedEnv;

AdRequest PlainRequest() { return AdRequest::Builder().Build(); }

class AdFullScreenTest : public HeadlessEngineTest {
 protected:
  AdFullScreenTest() {
    AdNetwork::Reset();
    RewardBasedVideoAd::Reset();
    AdNetwork::Initialize("test-app");
  }
  ~AdFullScreenTest() override {
    RewardBasedVideoAd::Reset();
    AdNetwork::Reset();
    Time::SetTimeScale(1);
  }
  void Seconds(float seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }
  void Loaded() { Seconds(AdNetwork::kLoadSeconds + 0.1f); }

  // Whether the UI that takes touches at this screen point belongs to `root`.
  bool TakesTouchesAt(const GameObjectPtr& root, Vector2 point) {
    GameObject* hit = UiLayout::Raycast(UiLayout::Build(engine.GetScene(), 1080, 1920), point);
    for (GameObject* o = hit; o; o = o->Parent())
      if (o == root.get()) return true;
    return false;
  }

  ScopedEnv fill{"BALLGAME_AD_FILL", std::nullopt};
};

TEST_F(AdFullScreenTest, AnInterstitialCoversEverythingUntilItsCloseControlIsTapped) {
  InterstitialAd ad("unit");
  ad.Show();
  EXPECT_FALSE(ad.IsShowing()) << "nothing to show before it loads";
  ad.LoadAd(PlainRequest());
  Frames(1);
  EXPECT_FALSE(ad.IsLoaded());
  Loaded();
  ASSERT_TRUE(ad.IsLoaded());
  const GameObjectPtr object = ad.Object();
  EXPECT_FALSE(TakesTouchesAt(object, {540, 960})) << "a loaded ad waits unseen";

  ad.Show();
  EXPECT_TRUE(ad.IsShowing());
  EXPECT_EQ(Time::timeScale(), 0);
  for (Vector2 p : {Vector2{540, 960}, Vector2{20, 20}, Vector2{1060, 1900}})
    EXPECT_TRUE(TakesTouchesAt(object, p)) << "the game under it gets no touch at " << p.x << ", " << p.y;
  ad.Show();
  object->FindChild("Frame/Close")->GetComponent<Button>()->Click();
  EXPECT_FALSE(ad.IsShowing());
  EXPECT_EQ(Time::timeScale(), 1);
  Frames(1);
  EXPECT_EQ(ad.Object(), nullptr) << "a closed ad is gone";
  ad.Show();
  EXPECT_EQ(Time::timeScale(), 1) << "and shows once";
}

TEST_F(AdFullScreenTest, GameTimeRunsAgainOnlyWhenTheLastCoveringAdCloses) {
  Time::SetTimeScale(0.5f);
  auto interstitial = std::make_unique<InterstitialAd>("unit");
  interstitial->LoadAd(PlainRequest());
  RewardBasedVideoAd::Instance()->LoadAd(PlainRequest(), "video");
  Loaded();
  interstitial->Show();
  RewardBasedVideoAd::Instance()->Show();
  EXPECT_EQ(FullScreenAd::Covering(), 2);
  const GameObjectPtr shown = interstitial->Object();
  interstitial.reset();
  Frames(1);
  ASSERT_TRUE(Exists(shown)) << "a shown interstitial outlives its handle";
  shown->GetComponent<FullScreenAd>()->Close();
  EXPECT_EQ(Time::timeScale(), 0) << "the video still covers the game";
  RewardBasedVideoAd::Instance()->CloseShown();
  EXPECT_EQ(Time::timeScale(), 0.5f);
  EXPECT_EQ(FullScreenAd::Covering(), 0);
}

TEST_F(AdFullScreenTest, AnAdDestroyedWhileItCoversGivesTheGameItsTimeBack) {
  InterstitialAd ad("unit");
  ad.LoadAd(PlainRequest());
  Loaded();
  ad.Show();
  ASSERT_EQ(Time::timeScale(), 0);
  Destroy(ad.Object());
  Frames(1);
  EXPECT_EQ(Time::timeScale(), 1);
  EXPECT_EQ(FullScreenAd::Covering(), 0);
}

TEST_F(AdFullScreenTest, TheVideoCountsDownAndRewardsOnlyAtItsEnd) {
  RewardBasedVideoAd* video = RewardBasedVideoAd::Instance();
  int rewards = 0;
  AdReward last;
  video->AddRewardedListener([&](RewardBasedVideoAd* sender, const AdReward& r) {
    EXPECT_EQ(sender, video);
    ++rewards;
    last = r;
  });
  AdNetwork::SetReward({"Gems", 3});
  video->LoadAd(PlainRequest(), "video");
  Loaded();
  video->Show();
  ASSERT_TRUE(video->IsPlaying());
  const GameObjectPtr shown = video->ShownObject();
  auto countdown = [&] { return shown->FindChild("Frame/Countdown/Label")->GetComponent<Text>()->text; };
  EXPECT_EQ(countdown(), "Reward in 5 s");
  Seconds(2.5f);
  EXPECT_EQ(countdown(), "Reward in 3 s");
  EXPECT_EQ(rewards, 0);
  Seconds(2.6f);
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(last.type, "Gems");
  EXPECT_EQ(last.amount, 3);
  EXPECT_EQ(countdown(), "Reward earned!");
  EXPECT_TRUE(video->IsPlaying()) << "it stays until closed";
  Seconds(10);
  EXPECT_EQ(rewards, 1) << "once per showing";

  // Closed before its end: nothing.
  video->CloseShown();
  video->LoadAd(PlainRequest(), "video");
  Loaded();
  video->Show();
  Seconds(4);
  video->ShownObject()->FindChild("Frame/Close")->GetComponent<Button>()->Click();
  Seconds(5);
  EXPECT_EQ(rewards, 1);
  EXPECT_FALSE(video->LatestWatchedToEnd());
  EXPECT_EQ(video->Showings(), 2);
}

TEST_F(AdFullScreenTest, ANewLoadDoesNotStopTheVideoOnScreen) {
  RewardBasedVideoAd* video = RewardBasedVideoAd::Instance();
  video->LoadAd(PlainRequest(), "video");
  Loaded();
  video->Show();
  video->LoadAd(PlainRequest(), "video");
  EXPECT_TRUE(video->IsPlaying());
  EXPECT_FALSE(video->IsLoaded());
  Loaded();
  EXPECT_TRUE(video->IsLoaded()) << "the next one is ready behind it";
  EXPECT_NE(video->LoadingObject(), video->ShownObject());
}

TEST_F(AdFullScreenTest, FailedLoadsShowNothingAndSayWhy) {
  struct Case {
    AdFill fill;
    const char* error;
  };
  for (const Case c : {Case{AdFill::NoFill, "No fill"}, Case{AdFill::Fail, "Network error"}}) {
    SCOPED_TRACE(c.error);
    AdNetwork::SetFill(c.fill);
    InterstitialAd ad("unit");
    ad.LoadAd(PlainRequest());
    RewardBasedVideoAd::Instance()->LoadAd(PlainRequest(), "video");
    Loaded();
    EXPECT_FALSE(ad.IsLoaded());
    EXPECT_EQ(ad.LoadError(), c.error);
    EXPECT_EQ(RewardBasedVideoAd::Instance()->LoadError(), c.error);
    ad.Show();
    RewardBasedVideoAd::Instance()->Show();
    EXPECT_FALSE(ad.IsShowing());
    EXPECT_FALSE(RewardBasedVideoAd::Instance()->IsPlaying());
    EXPECT_EQ(Time::timeScale(), 1);
  }
}

TEST_F(AdFullScreenTest, ANativeLoadEndsInOneOfItsEventsAndOnlyForALiveLoader) {
  struct Case {
    const char* name;
    AdFill fill;
    bool unified;
    const char* error;  // empty: the ad arrives
  };
  const Case cases[] = {
      {"served", AdFill::Serve, true, ""},
      {"no fill", AdFill::NoFill, true, "No fill"},
      {"network error", AdFill::Fail, true, "Network error"},
      {"not unified", AdFill::Serve, false, "The loader is not set to unified native ads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdNetwork::SetFill(c.fill);
    AdLoader::Builder builder("native");
    if (c.unified) builder.ForUnifiedNativeAd();
    // Moved after its load starts, as a controller keeping it does: the events follow it.
    AdLoader first = builder.Build();
    first.LoadAd(PlainRequest());
    auto loader = std::make_unique<AdLoader>(std::move(first));
    UnifiedNativeAdPtr arrived;
    std::string failed;
    loader->onUnifiedNativeAdLoaded = [&](AdLoader* sender, const UnifiedNativeAdPtr& ad) {
      EXPECT_EQ(sender, loader.get());
      arrived = ad;
    };
    loader->onAdFailedToLoad = [&](AdLoader*, const std::string& message) { failed = message; };
    Loaded();
    EXPECT_EQ(failed, c.error);
    EXPECT_EQ(arrived != nullptr, *c.error == 0);
    if (arrived) {
      EXPECT_FALSE(arrived->GetHeadlineText().empty());
      EXPECT_FALSE(arrived->GetCallToActionText().empty());
      EXPECT_EQ(arrived->GetAdvertiserText(), "Ball Game");
      ASSERT_NE(arrived->GetIconTexture(), nullptr);
      EXPECT_TRUE(arrived->GetIconTexture()->LooksLikePicture());
      EXPECT_NE(arrived->GetIconTexture()->Data(), nullptr);
      ASSERT_NE(arrived->GetAdChoicesLogoTexture(), nullptr);
      EXPECT_TRUE(arrived->GetAdChoicesLogoTexture()->LooksLikePicture());
    }
  }

  AdNetwork::SetFill(AdFill::Serve);
  int heard = 0;
  {
    AdLoader gone = AdLoader::Builder("native").ForUnifiedNativeAd().Build();
    gone.onUnifiedNativeAdLoaded = [&](AdLoader*, const UnifiedNativeAdPtr&) { ++heard; };
    gone.LoadAd(PlainRequest());
  }
  Loaded();
  EXPECT_EQ(heard, 0) << "a loader that is gone hears nothing";
}

TEST_F(AdFullScreenTest, PicturesHeldInMemoryAreDrawnEachAsItself) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  camera->GetComponent<Camera>()->backgroundColor = {0, 0, 1, 1};
  auto square = [](const char* color) {
    return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" fill=")") +
           color + R"("/></svg>)";
  };
  // Same name, different pictures: neither may be drawn as the other.
  const SpritePtr green = Sprite::FromMemory("icon", square("#00FF00"));
  const SpritePtr red = Sprite::FromMemory("icon", square("#FF0000"));
  EXPECT_TRUE(green->LooksLikePicture());
  EXPECT_FALSE(Sprite::FromMemory("icon", "not a picture")->LooksLikePicture());
  for (const auto& [sprite, x] : {std::pair{green, -2.0f}, std::pair{red, 2.0f}}) {
    auto o = GameObject::Create("Picture");
    o->localPosition = {x, 0, 0};
    auto* sr = o->AddComponent<SpriteRenderer>();
    sr->sprite = sprite;
    sr->size = {2, 2};
  }
  engine_test::TempFolder folder;
  const std::string file = folder / "frame.png";
  ASSERT_TRUE(DrawSceneToPng(engine.GetScene(), file, 180, 320));
  SDL_Surface* loaded = IMG_Load(file.c_str());
  ASSERT_NE(loaded, nullptr);
  SDL_Surface* pic = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  auto at = [&](int x, int y) {
    const auto* p = static_cast<const Uint8*>(pic->pixels) + y * pic->pitch + x * 4;
    return std::tuple<int, int, int>{p[0], p[1], p[2]};
  };
  // 32 pixels per world unit at 180x320, the centre at (90, 160).
  EXPECT_EQ(at(90 - 64, 160), std::make_tuple(0, 255, 0));
  EXPECT_EQ(at(90 + 64, 160), std::make_tuple(255, 0, 0));
  SDL_FreeSurface(pic);
  SDL_FreeSurface(loaded);
}

}  // namespace
}  // namespace engine
