#include "platform/ads/BannerView.h"

#include "platform/ads/AdNetwork.h"
#include "platform/core/FramePacing.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace engine {
namespace {

// Over every other canvas of the game.
constexpr int kSortingOrder = 1000;

// The banner's layout, in reference pixels from its lower left corner: the house ads' artwork
// (832x130, the standard banner) leaves room for these.
constexpr Rect kHeadline{142, 64, 470, 50};
constexpr Rect kBody{142, 16, 470, 46};
constexpr Rect kAction{632, 31, 176, 68};
constexpr float kBadgeHeight = 26;
constexpr float kBadgeWidth = 44;
constexpr float kTestBadgeWidth = 100;

const Color kFallbackBackground = Color::FromBytes(27, 56, 124);
const Color kBodyColor = Color::FromBytes(222, 230, 255);
const Color kActionColor = Color::FromBytes(22, 36, 82);
const Color kBadgeColor = Color::FromBytes(255, 200, 40);
const Color kBadgeTextColor = Color::FromBytes(43, 34, 0);

GameObjectPtr Box(Scene& scene, const char* name, GameObject* parent, Rect r) {
  auto o = scene.CreateObject(name, parent);
  auto* rt = o->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0, 0};
  rt->pivot = {0, 0};
  rt->offsetMin = r.min();
  rt->offsetMax = r.max();
  return o;
}

Text* Label(Scene& scene, const char* name, GameObject* parent, Rect r, float size, bool bold, Color color,
            TextAnchor alignment) {
  auto* text = Box(scene, name, parent, r)->AddComponent<Text>();
  text->fontSize = size;
  text->bold = bold;
  text->color = color;
  text->alignment = alignment;
  text->wrap = false;
  return text;
}

}  // namespace

// Lives on the banner's object: counts a load down and puts the ad it was served on screen.
class BannerAd : public Behaviour<BannerAd> {
 public:
  AdRequest request;
  bool loading = false;
  bool loaded = false;
  bool shown = false;
  std::string error;

  void Load(const AdRequest& r) {
    request = r;
    loading = true;
    waited = 0;
    startFrame = Time::frameCount();
    error.clear();
  }

  void SetShown(bool s) {
    shown = s;
    Refresh();
  }

  void Update() override {
    // The frame the load was asked in does not count: it had mostly passed already.
    if (!loading) return;
    FramePacing::RequestFrame();  // the load's clock runs in frames
    if (Time::frameCount() == startFrame) return;
    waited += Time::unscaledDeltaTime();
    if (waited >= AdNetwork::kLoadSeconds) Complete();
  }

 private:
  void Complete() {
    loading = false;
    if (!AdNetwork::IsInitialized()) return Fail("The ad network is not initialised");
    if (AdNetwork::Fill() == AdFill::Fail) return Fail("Network error");
    auto ad = AdNetwork::Fill() == AdFill::Serve ? AdNetwork::NextHouseAd() : std::nullopt;
    if (!ad) return Fail("No fill");
    Put(*ad);
    loaded = true;
    Refresh();
  }

  void Fail(const std::string& why) {
    error = why;
    Log::Info("Banner ad failed to load: " + why);
  }

  void Put(const HouseAd& ad) {
    GameObject* frame = Part("Frame");
    auto* image = frame->GetComponent<Image>();
    image->sprite = Sprite::Load(ad.picture);
    image->color = image->sprite ? Color{1, 1, 1, 1} : kFallbackBackground;
    Part("Frame/Headline")->GetComponent<Text>()->text = ad.headline;
    Part("Frame/Body")->GetComponent<Text>()->text = ad.body;
    Part("Frame/Action")->GetComponent<Text>()->text = ad.action;
    const bool test = request.IsTestRequest();
    Part("Frame/Badge/Label")->GetComponent<Text>()->text = test ? "Test Ad" : "Ad";
    auto* badge = Part("Frame/Badge")->GetComponent<RectTransform>();
    badge->offsetMax.x = badge->offsetMin.x + (test ? kTestBadgeWidth : kBadgeWidth);
  }

  void Refresh() { Part("Frame")->SetActive(shown && loaded); }

  GameObject* Part(const char* path) const { return gameObject()->FindChild(path); }

  float waited = 0;
  unsigned long long startFrame = 0;
};

BannerView::BannerView(std::string unitId, AdSize size, AdPosition position, Scene* scene)
    : unitId_(std::move(unitId)), size_(size), position_(position) {
  if (!scene) return;
  auto root = scene->CreateObject("BannerAd");
  auto* canvas = root->AddComponent<Canvas>();
  canvas->sortingOrder = kSortingOrder;
  root->AddComponent<BannerAd>();

  const Vector2 reference = ReferenceSize();
  const bool top = position == AdPosition::Top;
  auto frame = scene->CreateObject("Frame", root.get());
  auto* rt = frame->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, top ? 1.0f : 0.0f};
  rt->offsetMin = {-reference.x / 2, top ? -reference.y : 0};
  rt->offsetMax = {reference.x / 2, top ? 0 : reference.y};
  frame->AddComponent<Image>();  // takes the touches on the banner, as a banner does
  frame->SetActive(false);

  Label(*scene, "Headline", frame.get(), kHeadline, 40, true, {1, 1, 1, 1}, {HAlign::Left, VAlign::Bottom});
  Label(*scene, "Body", frame.get(), kBody, 30, false, kBodyColor, {HAlign::Left, VAlign::Middle});
  Label(*scene, "Action", frame.get(), kAction, 34, true, kActionColor, {});
  auto badge = Box(*scene, "Badge", frame.get(), {0, reference.y - kBadgeHeight, kBadgeWidth, kBadgeHeight});
  auto* badgeImage = badge->AddComponent<Image>();
  badgeImage->color = kBadgeColor;
  badgeImage->raycastTarget = false;
  auto* badgeLabel = Label(*scene, "Label", badge.get(), {}, 20, true, kBadgeTextColor, {});
  badgeLabel->gameObject()->GetComponent<RectTransform>()->Stretch();
  object_ = root;
}

BannerView::~BannerView() { Destroy(); }

BannerAd* BannerView::Ad() const {
  auto object = Object();
  return object ? object->GetComponent<BannerAd>() : nullptr;
}

GameObjectPtr BannerView::Object() const {
  auto object = object_.lock();
  return Exists(object) ? object : nullptr;
}

void BannerView::LoadAd(const AdRequest& request) {
  request_ = request;
  if (auto* ad = Ad()) ad->Load(request);
}

void BannerView::Show() {
  if (auto* ad = Ad()) ad->SetShown(true);
}

void BannerView::Hide() {
  if (auto* ad = Ad()) ad->SetShown(false);
}

void BannerView::Destroy() {
  if (auto object = Object()) {
    object->SetActive(false);
    engine::Destroy(object);
  }
  object_.reset();
}

bool BannerView::IsLoaded() const {
  auto* ad = Ad();
  return ad && ad->loaded;
}

bool BannerView::IsShown() const {
  auto* ad = Ad();
  return ad && ad->shown;
}

bool BannerView::IsDestroyed() const { return !Object(); }

std::string BannerView::LoadError() const {
  auto* ad = Ad();
  return ad ? ad->error : std::string();
}

Vector2 BannerView::ReferenceSize() const {
  return {size_.width * kReferencePixelsPerUnit, size_.height * kReferencePixelsPerUnit};
}

Vector2 BannerView::GetPosition() const {
  auto object = Object();
  auto* canvas = object ? object->GetComponent<Canvas>() : nullptr;
  if (!canvas) return {};
  const float scale = canvas->ScaleFor(Screen::width(), Screen::height());
  const Vector2 size = ReferenceSize() * scale;
  return {(Screen::width() - size.x) / 2, position_ == AdPosition::Top ? 0 : Screen::height() - size.y};
}

}  // namespace engine
