#pragma once
// The advertising controller on "IntegrationObject": the banner at the bottom of the screen
// during play.
#include "platform/scene/Component.h"

class AdsScript : public engine::Behaviour<AdsScript> {
 public:
  void Init();
  // Shows the banner.
  void DisplayBannerAds();
  // Hides the banner and prepares a fresh hidden one.
  void HideBanner();
};
