#include "platform/ads/NativeAd.h"

#include <utility>

#include "platform/ads/AdNetwork.h"
#include "platform/core/FramePacing.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/Component.h"
#include "platform/scene/Resources.h"
#include "platform/ui/Button.h"

namespace engine {

UnifiedNativeAd::UnifiedNativeAd(SpritePtr icon, SpritePtr adChoicesLogo, std::string advertiser, std::string headline,
                                 std::string callToAction)
    : icon_(std::move(icon)),
      adChoices_(std::move(adChoicesLogo)),
      advertiser_(std::move(advertiser)),
      headline_(std::move(headline)),
      callToAction_(std::move(callToAction)) {}

GameObject* UnifiedNativeAd::Live(const std::weak_ptr<GameObject>& o) {
  auto object = o.lock();
  return Exists(object) ? object.get() : nullptr;
}

bool UnifiedNativeAd::Keep(std::weak_ptr<GameObject>& slot, GameObject* object) {
  if (!object) return false;
  slot = object->shared_from_this();
  if (impressions_ == 0 && Live(iconObject_) && Live(headlineObject_)) ++impressions_;
  return true;
}

bool UnifiedNativeAd::RegisterAdChoicesLogoGameObject(GameObject* o) { return Keep(adChoicesObject_, o); }
bool UnifiedNativeAd::RegisterIconImageGameObject(GameObject* o) { return Keep(iconObject_, o); }
bool UnifiedNativeAd::RegisterHeadlineTextGameObject(GameObject* o) { return Keep(headlineObject_, o); }
bool UnifiedNativeAd::RegisterAdvertiserTextGameObject(GameObject* o) { return Keep(advertiserObject_, o); }

bool UnifiedNativeAd::RegisterCallToActionGameObject(GameObject* o) {
  if (!Keep(actionObject_, o)) return false;
  Button* button = o->GetComponent<Button>();
  if (!button && o->Parent()) button = o->Parent()->GetComponent<Button>();
  if (button) button->AddListener([clicks = clicks_] { ++*clicks; });
  return true;
}

namespace {

// Counts a native ad's load down on the game thread.
class NativeAdLoad : public Behaviour<NativeAdLoad> {
 public:
  std::weak_ptr<AdLoader*> loader;
  std::function<void(AdLoader*)> complete;
  float waited = 0;
  unsigned long long startFrame = 0;

  void Update() override {
    FramePacing::RequestFrame();  // the load's clock runs in frames
    if (Time::frameCount() == startFrame) return;
    waited += Time::unscaledDeltaTime();
    if (waited < AdNetwork::kLoadSeconds) return;
    auto slot = loader.lock();
    engine::Destroy(gameObject()->shared_from_this());
    if (slot && *slot) complete(*slot);
  }
};

SpritePtr PictureInMemory(const std::string& path, const std::string& name) {
  const auto file = Resources::Locate(path, {".svg", ".png"});
  auto bytes = file ? Resources::ReadFile(*file) : std::nullopt;
  return bytes ? Sprite::FromMemory(name, std::move(*bytes)) : nullptr;
}

}  // namespace

std::string AdLoader::AdChoicesLogoSvg() {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)"
         R"(<circle cx="32" cy="32" r="30" fill="#FFFFFF" fill-opacity="0.92"/>)"
         R"(<path d="M20 14 L50 32 L20 50 Z" fill="none" stroke="#00AECD" stroke-width="6" stroke-linejoin="round"/>)"
         R"(<rect x="29" y="28" width="6" height="16" rx="3" fill="#00AECD"/><circle cx="32" cy="21" r="3.6" fill="#00AECD"/>)"
         R"(</svg>)";
}

AdLoader::AdLoader(AdLoader&& other) noexcept
    : onUnifiedNativeAdLoaded(std::move(other.onUnifiedNativeAdLoaded)),
      onAdFailedToLoad(std::move(other.onAdFailedToLoad)),
      unitId_(std::move(other.unitId_)),
      unified_(other.unified_),
      request_(std::move(other.request_)),
      self_(std::exchange(other.self_, std::make_shared<AdLoader*>(nullptr))),
      timer_(std::move(other.timer_)) {
  if (*self_) *self_ = this;
}

AdLoader::~AdLoader() {
  if (self_) *self_ = nullptr;
}

void AdLoader::LoadAd(const AdRequest& request, Scene* scene) {
  request_ = request;
  *self_ = this;
  if (!scene) return;
  auto timer = scene->CreateObject("NativeAdLoad");
  auto* load = timer->AddComponent<NativeAdLoad>();
  load->loader = self_;
  load->startFrame = Time::frameCount();
  load->complete = [](AdLoader* loader) { loader->Complete(); };
  timer_ = timer;
}

bool AdLoader::IsLoading() const {
  auto timer = timer_.lock();
  return Exists(timer);
}

void AdLoader::Complete() {
  std::string error;
  auto house = unified_ ? AdNetwork::Serve(error) : std::nullopt;
  if (!unified_) error = "The loader is not set to unified native ads";
  UnifiedNativeAdPtr ad;
  if (house) {
    auto icon = PictureInMemory(house->icon.empty() ? house->picture : house->icon, "icon");
    if (icon) {
      ad = std::make_shared<UnifiedNativeAd>(icon, Sprite::FromMemory("adchoices", AdChoicesLogoSvg()),
                                             house->advertiser, house->headline, house->action);
    } else {
      error = "The ad's picture did not arrive";
    }
  }
  if (ad) {
    if (onUnifiedNativeAdLoaded) onUnifiedNativeAdLoaded(this, ad);
  } else if (onAdFailedToLoad) {
    onAdFailedToLoad(this, error);
  }
}

}  // namespace engine
