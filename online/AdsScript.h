#pragma once
// The advertising controller on "IntegrationObject": the banner at the bottom of the screen
// during play.
#include <memory>

#include "platform/ads/AdRequest.h"
#include "platform/ads/BannerView.h"
#include "platform/scene/Component.h"

class AdsScript : public engine::Behaviour<AdsScript> {
 public:
  AdsScript() = default;
  // Copies what the scene sets; a copy has no banner of its own yet.
  AdsScript(const AdsScript& other);

  // The one banner of the controller; null until Init.
  std::unique_ptr<engine::BannerView> bannerView;
  // False while the game is being made: every ad request then names the test devices.
  bool publishingApp = true;

  // Starts the ad network and prepares a hidden banner.
  void Init();
  // Shows the banner.
  void DisplayBannerAds();
  // Hides the banner and prepares a fresh hidden one.
  void HideBanner();

  void ReadFields(engine::FieldReader& fields) override;
  // The banner leaves with its controller.
  void OnDestroy() override;

 private:
  void RequestBanner();
  engine::AdRequest NewRequest() const;
};
