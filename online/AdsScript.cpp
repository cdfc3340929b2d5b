#include "online/AdsScript.h"

#include <cctype>
#include <cmath>
#include <exception>
#include <sstream>
#include <string>

#include "menus/ButtonActions.h"
#include "online/SuppliedSettings.h"
#include "platform/ads/AdNetwork.h"
#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"
#include "platform/services/DeviceId.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(AdsScript);

AdsScript::AdsScript(const AdsScript& other)
    : engine::Behaviour<AdsScript>(other),
      publishingApp(other.publishingApp),
      nativePanel(other.nativePanel),
      noAds(other.noAds),
      image(other.image),
      imageInfo(other.imageInfo),
      ad(other.ad),
      headline(other.headline),
      inButtonText(other.inButtonText),
      nativePanelRef_(other.nativePanelRef_),
      noAdsRef_(other.noAdsRef_) {}

void AdsScript::ReadFields(engine::FieldReader& fields) {
  fields.Read("publishingApp", publishingApp);
  // Resolved once the whole scene is built, so read into members that outlive this call.
  fields.ReadObject("nativePanel", nativePanelRef_);
  fields.ReadObject("noAds", noAdsRef_);
  fields.ReadComponent("image", image);
  fields.ReadComponent("imageInfo", imageInfo);
  fields.ReadComponent("ad", ad);
  fields.ReadComponent("headline", headline);
  fields.ReadComponent("inButtonText", inButtonText);
}

void AdsScript::OnDestroy() {
  bannerView.reset();
  interstitial.reset();
  adLoader_.reset();
}

engine::Scene* AdsScript::OwnScene() const { return gameObject() ? gameObject()->GetScene() : engine::Scene::Current(); }

bool AdsScript::HandleMessage(const std::string& method, const engine::MessageArgument&) {
  if (method == "LoadIntestellarAds") LoadIntestellarAds();
  else if (method == "DiplayRewardVideo") DiplayRewardVideo();
  else if (method == "ShowNativeBanner") ShowNativeBanner();
  else if (method == "HideNativeBanner") HideNativeBanner();
  else return false;
  return true;
}

// The menu's native panel, "NativeAdPanel", stands in for the fields the scene did not set:
// its "NativeAd" (with Icon, AdChoices, Advertiser, Headline and Action/Label) and "NoAds".
void AdsScript::FindNativePanel() {
  engine::Scene* scene = OwnScene();
  engine::GameObject* root = scene ? scene->FindPath("BallGame/MainMenuPanel/Main/NativeAdPanel") : nullptr;
  auto part = [&](const char* path) { return root ? root->FindChild(path) : nullptr; };
  auto component = [&]<class T>(T*& out, const char* path) {
    if (engine::GameObject* o = out ? nullptr : part(path)) out = o->GetComponent<T>();
  };
  if (!nativePanel) nativePanel = nativePanelRef_ ? nativePanelRef_.get() : part("NativeAd");
  if (!noAds) noAds = noAdsRef_ ? noAdsRef_.get() : part("NoAds");
  component(image, "NativeAd/Icon");
  component(imageInfo, "NativeAd/AdChoices");
  component(ad, "NativeAd/Advertiser");
  component(headline, "NativeAd/Headline");
  component(inButtonText, "NativeAd/Action/Label");
}

void AdsScript::Init() {
  FindNativePanel();
  engine::AdNetwork::Initialize(SuppliedSettings::Get().adApplicationId);
  RequestRewardBasedVideo();
  RequestInterstitial();
  RequestBanner();
  RequestNativeAd();
}

engine::AdRequest AdsScript::NewRequest() const {
  engine::AdRequest::Builder builder;
  if (!publishingApp) {
    builder.AddTestDevice(engine::AdRequest::kTestDeviceSimulator);
    for (const auto& id : SuppliedSettings::Get().adTestDevices) builder.AddTestDevice(id);
    // The engine's own id of this installation, nothing that names the person.
    std::string device = engine::DeviceIdentifier();
    for (char& c : device) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    builder.AddTestDevice(device);
  }
  return builder.Build();
}

void AdsScript::RefreshCounts() {
  try {
    ButtonActions::UpdateStarsAndCrystalsCount();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("The menu counts cannot be refreshed: ") + e.what());
  }
}

// ---------------------------------------------------------------- banner

void AdsScript::RequestBanner() {
  if (bannerView) bannerView->Destroy();
  bannerView = std::make_unique<engine::BannerView>(SuppliedSettings::Get().adBannerUnitId, engine::AdSize::Banner(),
                                                    engine::AdPosition::Bottom, OwnScene());
  bannerView->LoadAd(NewRequest());
  bannerView->Hide();
}

void AdsScript::DisplayBannerAds() {
  if (!bannerView) return;
  bannerView->Show();
  const engine::Vector2 at = bannerView->GetPosition();
  engine::Log::Info(std::string("(").append(std::to_string(std::lround(at.x))) + ", " + std::to_string(std::lround(at.y)) + ")");
}

void AdsScript::HideBanner() {
  if (!bannerView) return;
  bannerView->Hide();
  RequestBanner();
}

// ---------------------------------------------------------------- interstitial

void AdsScript::RequestInterstitial() {
  interstitial = std::make_unique<engine::InterstitialAd>(SuppliedSettings::Get().adInterstitialUnitId, OwnScene());
  interstitial->LoadAd(NewRequest());
}

void AdsScript::LoadIntestellarAds() {
  if (interstitial && interstitial->IsLoaded()) interstitial->Show();
  RequestInterstitial();
}

// ---------------------------------------------------------------- rewarded video

void AdsScript::RequestRewardBasedVideo() {
  rewardBasedVideo = engine::RewardBasedVideoAd::Instance();
  rewardBasedVideo->LoadAd(NewRequest(), SuppliedSettings::Get().adRewardedUnitId, OwnScene());
}

void AdsScript::DiplayRewardVideo() {
  if (!rewardBasedVideo) rewardBasedVideo = engine::RewardBasedVideoAd::Instance();
  const bool loaded = rewardBasedVideo->IsLoaded();
  engine::Log::Info(loaded ? "True" : "False");
  if (loaded) rewardBasedVideo->Show();
  if (!rewardAttached_) {
    rewardAttached_ = true;
    // The shared instance outlives this controller: the listener asks whether it is still here.
    std::weak_ptr<engine::GameObject> owner = gameObject() ? gameObject()->shared_from_this() : nullptr;
    rewardBasedVideo->AddRewardedListener([this, owner](engine::RewardBasedVideoAd* sender, const engine::AdReward& r) {
      auto o = owner.lock();
      if (engine::Exists(o) && o->GetComponent<AdsScript>() == this) HandleRewardBasedVideoRewarded(sender, r);
    });
  }
  RefreshCounts();
  RequestRewardBasedVideo();
}

void AdsScript::HandleRewardBasedVideoRewarded(engine::RewardBasedVideoAd* sender, const engine::AdReward& reward) {
  if (!sender || !sender->LatestWatchedToEnd() || sender->Showings() == paidShowing_) return;
  paidShowing_ = sender->Showings();
  Settings::AddCrystals(kRewardCrystals);
  Settings::SaveSettings();
  RefreshCounts();
  std::ostringstream amount;
  amount << reward.amount;
  engine::Log::Info("User rewarded with: " + amount.str() + " " + reward.type);
}

// ---------------------------------------------------------------- native ad

void AdsScript::RequestNativeAd() {
  adLoader_ = std::make_unique<engine::AdLoader>(
      engine::AdLoader::Builder(SuppliedSettings::Get().adNativeUnitId).ForUnifiedNativeAd().Build());
  adLoader_->onUnifiedNativeAdLoaded = [this](engine::AdLoader* s, const engine::UnifiedNativeAdPtr& a) {
    HandleUnifiedNativeAdLoaded(s, a);
  };
  adLoader_->onAdFailedToLoad = [this](engine::AdLoader* s, const std::string& m) { HandleNativeAdFailedToLoad(s, m); };
  adLoader_->LoadAd(NewRequest(), OwnScene());
}

void AdsScript::HandleUnifiedNativeAdLoaded(engine::AdLoader*, const engine::UnifiedNativeAdPtr& args) {
  engine::Log::Info("Unified native ad loaded!!!");
  nativeAd = args;
  unifiedNativeAdLoaded = true;
}

void AdsScript::HandleNativeAdFailedToLoad(engine::AdLoader*, const std::string& message) {
  engine::Log::Info("Native ad failed to load: " + message);
}

void AdsScript::ShowNativeBanner() {
  if (!unifiedNativeAdLoaded || !nativeAd) return;
  auto icon = nativeAd->GetIconTexture();
  auto adChoices = nativeAd->GetAdChoicesLogoTexture();
  const std::string advertiser = nativeAd->GetAdvertiserText();
  const std::string action = nativeAd->GetCallToActionText();
  const std::string title = nativeAd->GetHeadlineText();
  if (nativePanel) nativePanel->SetActive(true);
  if (noAds) noAds->SetActive(false);
  if (image) image->texture = icon;
  if (imageInfo) imageInfo->texture = adChoices;
  if (ad) ad->text = advertiser;
  if (headline) headline->text = title;
  if (inButtonText) inButtonText->text = action;
  unifiedNativeAdLoaded = false;
  if (imageInfo) nativeAd->RegisterAdChoicesLogoGameObject(imageInfo->gameObject());
  if (image) nativeAd->RegisterIconImageGameObject(image->gameObject());
  if (headline) nativeAd->RegisterHeadlineTextGameObject(headline->gameObject());
  if (ad) nativeAd->RegisterAdvertiserTextGameObject(ad->gameObject());
  if (inButtonText) nativeAd->RegisterCallToActionGameObject(inButtonText->gameObject());
}

void AdsScript::HideNativeBanner() {
  if (nativePanel) nativePanel->SetActive(false);
  if (noAds) noAds->SetActive(true);
  unifiedNativeAdLoaded = false;
}
