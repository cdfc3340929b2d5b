// The ad network's banner: loading, fill, showing, placement, house ads and its scene object.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdNetwork.h"
#include "platform/ads/BannerView.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "tests/support/HeadlessEngine.h"
#include "tests/support/LaidOut.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempContentRoot.h"

namespace engine {
namespace {

using engine_test::ScopedEnv;
using engine_test::TempContentRoot;

constexpr float kFrame = 1.0f / 60.0f;

AdRequest PlainRequest() { return AdRequest::Builder().Build(); }

class AdBannerTest : public HeadlessEngineTest {
 protected:
  AdBannerTest() {
    AdNetwork::Reset();
    AdNetwork::Initialize("test-app");
  }
  ~AdBannerTest() override { AdNetwork::Reset(); }

  void Seconds(float seconds) { Frames(static_cast<int>(std::lround(seconds / kFrame))); }

  // The banner's rectangle (surface pixels, origin bottom left) when it is drawn at that size.
  std::optional<Rect> Drawn(const BannerView& view, int width = 1080, int height = 1920) {
    auto object = view.Object();
    GameObject* frame = object ? object->FindChild("Frame") : nullptr;
    return frame ? engine_test::LaidOutRect(engine.GetScene(), frame, width, height) : std::nullopt;
  }

  std::string TextOf(const BannerView& view, const char* path) {
    return view.Object()->FindChild(path)->GetComponent<Text>()->text;
  }

  int BannerObjects() {
    const auto& roots = engine.GetScene().Roots();
    return static_cast<int>(std::count_if(roots.begin(), roots.end(), [](const auto& o) { return o->name == "BannerAd"; }));
  }

  ScopedEnv fill{"BALLGAME_AD_FILL", std::nullopt};
};

TEST_F(AdBannerTest, ANewBannerIsAnEmptyHiddenObjectOverEverything) {
  BannerView view("unit-1", AdSize::Banner(), AdPosition::Bottom);
  ASSERT_NE(view.Object(), nullptr);
  EXPECT_EQ(view.UnitId(), "unit-1");
  EXPECT_FALSE(view.IsLoaded());
  EXPECT_FALSE(view.IsShown());
  EXPECT_FALSE(view.IsDestroyed());
  auto* canvas = view.Object()->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->overlay);
  EXPECT_GE(canvas->sortingOrder, 1000);
  Seconds(1);
  EXPECT_FALSE(view.IsLoaded()) << "nothing loads unasked";
  EXPECT_FALSE(Drawn(view));
}

TEST_F(AdBannerTest, ALoadCompletesAfterItsDelayInRealTime) {
  BannerView view("unit", AdSize::Banner(), AdPosition::Bottom);
  view.LoadAd(PlainRequest());
  EXPECT_FALSE(view.IsLoaded()) << "a load never completes inside the call";
  Seconds(AdNetwork::kLoadSeconds - 0.05f);
  EXPECT_FALSE(view.IsLoaded());
  Seconds(0.1f);
  EXPECT_TRUE(view.IsLoaded());
  EXPECT_EQ(view.LoadError(), "");

  // A paused game (time scale 0) still gets its ads.
  Time::SetTimeScale(0);
  BannerView paused("unit", AdSize::Banner(), AdPosition::Bottom);
  paused.LoadAd(PlainRequest());
  Seconds(AdNetwork::kLoadSeconds + 0.05f);
  Time::SetTimeScale(1);
  EXPECT_TRUE(paused.IsLoaded());
}

TEST_F(AdBannerTest, FailedLoadsLeaveTheBannerEmptyAndSayWhy) {
  struct Case {
    const char* name;
    bool initialised;
    AdFill fill;
    const char* error;
  };
  const Case cases[] = {
      {"no fill", true, AdFill::NoFill, "No fill"},
      {"network error", true, AdFill::Fail, "Network error"},
      {"not initialised", false, AdFill::Serve, "The ad network is not initialised"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log::Clear();
    AdNetwork::Reset();
    if (c.initialised) AdNetwork::Initialize("test-app");
    AdNetwork::SetFill(c.fill);
    BannerView view("unit", AdSize::Banner(), AdPosition::Bottom);
    view.Show();
    view.LoadAd(PlainRequest());
    Seconds(0.5f);
    EXPECT_FALSE(view.IsLoaded());
    EXPECT_EQ(view.LoadError(), c.error);
    EXPECT_TRUE(view.IsShown());
    EXPECT_FALSE(Drawn(view)) << "a shown banner without an ad draws nothing";
    EXPECT_TRUE(Log::Contains(c.error)) << "logged as an ordinary line";
    EXPECT_FALSE(Log::HasErrors()) << "a missing ad is not an error of the game";
  }
}

TEST_F(AdBannerTest, TheEnvironmentChoosesTheFillOfARun) {
  const std::pair<const char*, AdFill> cases[] = {
      {"none", AdFill::NoFill}, {"fail", AdFill::Fail}, {"", AdFill::Serve}};
  for (const auto& [value, want] : cases) {
    ScopedEnv env("BALLGAME_AD_FILL", value);
    AdNetwork::Reset();
    EXPECT_EQ(AdNetwork::Fill(), want) << value;
  }
  Log::Clear();
  ScopedEnv env("BALLGAME_AD_FILL", "sometimes");
  AdNetwork::Reset();
  EXPECT_EQ(AdNetwork::Fill(), AdFill::Serve);
  EXPECT_TRUE(Log::Contains("BALLGAME_AD_FILL", Log::Level::Error));
}

TEST_F(AdBannerTest, ShowAndHideComeAtAnyTimeAndItDrawsOnceLoaded) {
  BannerView view("unit", AdSize::Banner(), AdPosition::Bottom);
  view.Show();
  view.LoadAd(PlainRequest());
  Frames(1);
  EXPECT_TRUE(view.IsShown());
  EXPECT_FALSE(Drawn(view)) << "not before its ad arrives";
  Seconds(0.5f);
  EXPECT_TRUE(Drawn(view));
  view.Hide();
  EXPECT_FALSE(view.IsShown());
  EXPECT_FALSE(Drawn(view));
  EXPECT_TRUE(view.IsLoaded()) << "hiding keeps the ad";
  view.Show();
  EXPECT_TRUE(Drawn(view));
}

TEST_F(AdBannerTest, DestroyRemovesItsObjectAndLeavesAnInertBanner) {
  BannerView view("unit", AdSize::Banner(), AdPosition::Bottom);
  view.LoadAd(PlainRequest());
  Seconds(0.5f);
  view.Show();
  std::weak_ptr<GameObject> object = view.Object();
  view.Destroy();
  EXPECT_TRUE(view.IsDestroyed());
  EXPECT_FALSE(view.IsLoaded());
  EXPECT_FALSE(Drawn(view));
  Frames(1);
  EXPECT_EQ(BannerObjects(), 0);
  EXPECT_TRUE(object.expired());
  view.Show();
  view.LoadAd(PlainRequest());
  view.Destroy();
  EXPECT_FALSE(view.IsShown());

  {
    BannerView dropped("unit", AdSize::Banner(), AdPosition::Bottom);
    EXPECT_EQ(BannerObjects(), 1);
  }
  Frames(1);
  EXPECT_EQ(BannerObjects(), 0) << "a banner that is let go takes its object along";
}

TEST_F(AdBannerTest, ABannerWhoseObjectTheSceneDestroyedDoesNothing) {
  BannerView view("unit", AdSize::Banner(), AdPosition::Bottom);
  view.LoadAd(PlainRequest());
  engine.GetScene().DestroyImmediate(view.Object());
  EXPECT_TRUE(view.IsDestroyed());
  view.Show();
  view.LoadAd(PlainRequest());
  Seconds(0.5f);
  EXPECT_FALSE(view.IsLoaded());
  EXPECT_EQ(view.GetPosition(), Vector2());
}

TEST(AdBanner, ABannerMayOutliveItsScene) {
  Log::SetEcho(false);
  AdNetwork::Reset();
  std::unique_ptr<BannerView> view;
  {
    Engine engine(std::make_unique<HeadlessBackend>(1080, 1920));
    view = std::make_unique<BannerView>("unit", AdSize::Banner(), AdPosition::Bottom);
    view->LoadAd(PlainRequest());
    engine.Frame(kFrame);
  }
  EXPECT_TRUE(view->IsDestroyed());
  view->Show();
  view->Hide();
  view->Destroy();
  view.reset();
}

TEST_F(AdBannerTest, ItSitsAtTheBottomCentreBelowTheLauncherOnEveryScreen) {
  BannerView view("unit", AdSize::Banner(), AdPosition::Bottom);
  view.LoadAd(PlainRequest());
  Seconds(0.5f);
  view.Show();
  const std::pair<int, int> screens[] = {{1080, 1920}, {1080, 2400}, {1440, 1920}, {540, 960}, {720, 1600}};
  for (const auto& [w, h] : screens) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Screen::SetSize(w, h);
    const float scale = std::min(w / 1080.0f, h / 1920.0f);
    const auto rect = Drawn(view, w, h);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->y, 0, 0.01f);
    EXPECT_NEAR(rect->x + rect->width / 2, w / 2.0f, 0.01f);
    EXPECT_LE(rect->height / scale, 136.0f) << "the launcher stands 211 px above the bottom";
    EXPECT_GE(rect->height / scale, 100.0f);
    EXPECT_NEAR(rect->width / rect->height, 320.0f / 50.0f, 0.01f) << "the standard banner's shape";
    const Vector2 at = view.GetPosition();
    EXPECT_NEAR(at.x, rect->x, 0.01f);
    EXPECT_NEAR(at.y, h - rect->height, 0.01f) << "counted from the top of the screen";
  }
  Screen::SetSize(1080, 1920);
  EXPECT_EQ(view.GetPosition(), Vector2(124, 1790));

  BannerView top("unit", AdSize::Banner(), AdPosition::Top);
  top.LoadAd(PlainRequest());
  Seconds(0.5f);
  top.Show();
  const auto rect = Drawn(top);
  ASSERT_TRUE(rect);
  EXPECT_NEAR(rect->yMax(), 1920, 0.01f);
  EXPECT_EQ(top.GetPosition(), Vector2(124, 0));
}

TEST_F(AdBannerTest, ItShowsTheServedHouseAdWithItsBadge) {
  TempContentRoot content;
  content.Write("Ads/house.json",
                R"({"ads": [{"picture": "Ads/one", "headline": "First", "body": "Line one", "action": "PLAY"},
                            {"picture": "Ads/two", "headline": "Second", "body": "Line two", "action": "GET"},
                            {"picture": "Ads/three", "headline": "Third", "action": "GO"}]})");
  for (const char* name : {"one", "two", "three"})
    content.Write(std::string("Ads/") + name + ".svg",
                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="832" height="130"/>)");

  struct Want {
    const char* picture;
    const char* headline;
    const char* body;
    const char* action;
  };
  const Want rotation[] = {{"Ads/one", "First", "Line one", "PLAY"},
                           {"Ads/two", "Second", "Line two", "GET"},
                           {"Ads/three", "Third", "", "GO"},
                           {"Ads/one", "First", "Line one", "PLAY"}};
  for (const auto& want : rotation) {
    SCOPED_TRACE(want.headline);
    BannerView view("unit", AdSize::Banner(), AdPosition::Bottom);
    view.LoadAd(PlainRequest());
    Seconds(0.5f);
    ASSERT_TRUE(view.IsLoaded());
    auto* picture = view.Object()->FindChild("Frame")->GetComponent<Image>();
    ASSERT_NE(picture->sprite, nullptr);
    EXPECT_EQ(picture->sprite->path(), want.picture);
    EXPECT_EQ(TextOf(view, "Frame/Headline"), want.headline);
    EXPECT_EQ(TextOf(view, "Frame/Body"), want.body);
    EXPECT_EQ(TextOf(view, "Frame/Action"), want.action);
    EXPECT_EQ(TextOf(view, "Frame/Badge/Label"), "Ad");
  }

  BannerView test("unit", AdSize::Banner(), AdPosition::Bottom);
  test.LoadAd(AdRequest::Builder().AddTestDevice(AdRequest::kTestDeviceSimulator).Build());
  Seconds(0.5f);
  EXPECT_EQ(TextOf(test, "Frame/Badge/Label"), "Test Ad");
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(AdBannerTest, ABrokenHouseAdListServesWhatItCanAndLogsTheRest) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
    bool serves;
  };
  const Case cases[] = {
      {"missing", nullptr, false},
      {"not JSON", "{\"ads\": [", false},
      {"not a list", R"({"ads": {"picture": "Ads/one"}})", false},
      {"entry without a picture", R"({"ads": [{"headline": "H", "action": "A"}]})", false},
      {"one good entry of two", R"({"ads": [7, {"picture": "Ads/one", "headline": "H", "action": "A"}]})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Log::Clear();
    TempContentRoot content;
    if (c.text) content.Write("Ads/house.json", c.text);
    BannerView view("unit", AdSize::Banner(), AdPosition::Bottom);
    view.LoadAd(PlainRequest());
    Seconds(0.5f);
    EXPECT_EQ(view.IsLoaded(), c.serves);
    EXPECT_EQ(view.LoadError(), c.serves ? "" : "No fill");
    EXPECT_TRUE(Log::Contains("house.json", Log::Level::Error));
  }
}

TEST_F(AdBannerTest, TheShippedHouseAdsAllHaveTheirArt) {
  for (int i = 0; i < 8; ++i) {
    auto ad = AdNetwork::NextHouseAd();
    ASSERT_TRUE(ad);
    EXPECT_NE(Sprite::Load(ad->picture), nullptr) << ad->picture;
    EXPECT_FALSE(ad->headline.empty());
    EXPECT_LE(ad->action.size(), 5u) << "the button holds a short word";
  }
  EXPECT_FALSE(Log::HasErrors());
}

}  // namespace
}  // namespace engine
