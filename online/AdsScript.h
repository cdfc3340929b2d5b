#pragma once
// The advertising controller on "IntegrationObject": the banner at the bottom of the screen
// during play, interstitials, rewarded videos that pay crystals, and one native ad laid out in
// a panel of the menu.
#include <memory>

#include "platform/ads/AdRequest.h"
#include "platform/ads/BannerView.h"
#include "platform/ads/InterstitialAd.h"
#include "platform/ads/NativeAd.h"
#include "platform/ads/RewardBasedVideoAd.h"
#include "platform/scene/Component.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

class AdsScript : public engine::Behaviour<AdsScript> {
 public:
  // What one rewarded video pays, whatever the network reports.
  static constexpr int kRewardCrystals = 50;

  AdsScript() = default;
  // Copies what the scene sets; a copy has no ads of its own yet.
  AdsScript(const AdsScript& other);

  // The one banner of the controller; null until Init.
  std::unique_ptr<engine::BannerView> bannerView;
  // The interstitial being loaded or ready; null until Init.
  std::unique_ptr<engine::InterstitialAd> interstitial;
  engine::RewardBasedVideoAd* rewardBasedVideo = nullptr;
  // A native ad has arrived and has been neither shown nor dropped.
  bool unifiedNativeAdLoaded = false;
  engine::UnifiedNativeAdPtr nativeAd;
  // False while the game is being made: every ad request then names the test devices.
  bool publishingApp = true;
  engine::GameObject* nativePanel = nullptr;
  engine::GameObject* noAds = nullptr;  // shown while no native ad is on the panel
  engine::RawImage* image = nullptr;      // the ad's icon
  engine::RawImage* imageInfo = nullptr;  // its AdChoices logo
  engine::Text* ad = nullptr;             // the advertiser
  engine::Text* headline = nullptr;
  engine::Text* inButtonText = nullptr;   // the call to action, inside the panel's button

  // Starts the ad network and prepares a video, an interstitial, a hidden banner and the
  // native ad.
  void Init();
  void RequestNativeAd();
  void DisplayBannerAds();
  // Hides the banner and prepares a fresh hidden one.
  void HideBanner();
  // Shows the interstitial if it is ready; prepares a new one either way.
  void LoadIntestellarAds();
  // Shows the rewarded video if one is ready; prepares the next either way.
  void DiplayRewardVideo();
  void ShowNativeBanner();
  void HideNativeBanner();
  // Pays once for a video that played to its end: a second event for the same showing, or
  // one for a video closed early, pays nothing.
  void HandleRewardBasedVideoRewarded(engine::RewardBasedVideoAd* sender, const engine::AdReward& reward);

  // The loader of the native ad; null until Init.
  const engine::AdLoader* NativeAdLoader() const { return adLoader_.get(); }

  // Controls of the scene reach the four public operations by their names.
  bool HandleMessage(const std::string& method, const engine::MessageArgument& argument) override;
  void ReadFields(engine::FieldReader& fields) override;
  // The banner, the interstitial not yet shown and the native loader leave with their
  // controller.
  void OnDestroy() override;

 private:
  void RequestRewardBasedVideo();
  void RequestInterstitial();
  void RequestBanner();
  void HandleUnifiedNativeAdLoaded(engine::AdLoader* sender, const engine::UnifiedNativeAdPtr& args);
  void HandleNativeAdFailedToLoad(engine::AdLoader* sender, const std::string& message);
  engine::AdRequest NewRequest() const;
  engine::Scene* OwnScene() const;
  void FindNativePanel();
  // The panel objects as the scene names them.
  engine::GameObjectPtr nativePanelRef_, noAdsRef_;
  static void RefreshCounts();

  std::unique_ptr<engine::AdLoader> adLoader_;
  bool rewardAttached_ = false;
  int paidShowing_ = 0;  // the video showing that was paid last
};
