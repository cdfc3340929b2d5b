#pragma once
// Our own ad network, in place of a mobile ad SDK: it serves the house ads listed in
// "Ads/house" (a picture, a headline, a line of text and a call to action each), one after
// the other, a new one with every ad that loads. Loads complete on the game thread, a short
// while after they are asked for (see BannerView).
#include <optional>
#include <string>

namespace engine {

// How loads end; BALLGAME_AD_FILL ("none" or "fail") sets it for a whole run.
enum class AdFill { Serve, NoFill, Fail };

struct HouseAd {
  std::string picture;  // resource path of the artwork the ad is drawn on
  std::string headline;
  std::string body;
  std::string action;   // the call to action on its button ("PLAY")
  std::string poster;   // full-screen artwork (interstitials, videos); empty: the picture
  std::string icon;     // square artwork of a native ad; empty: the picture
  std::string advertiser = "Ball Game";
};

// What a rewarded video reports when it has been watched to its end.
struct AdReward {
  std::string type;
  double amount = 0;
};

class AdNetwork {
 public:
  static constexpr float kLoadSeconds = 0.3f;  // of real time, so a paused game still gets its ads

  static void Initialize(const std::string& applicationId);
  static bool IsInitialized();
  static const std::string& ApplicationId();

  static AdFill Fill();
  static void SetFill(AdFill fill);

  // The ad the next load serves; none when the list is empty or cannot be read (logged).
  static std::optional<HouseAd> NextHouseAd();
  // The ad a load of any kind ends with: a house ad, or none and why ("No fill", ...).
  static std::optional<HouseAd> Serve(std::string& error);

  // What a finished rewarded video reports; settable for tests of a network that reports
  // something else.
  static AdReward Reward();
  static void SetReward(AdReward reward);

  // Back to the state of a fresh run: not initialised, the fill the environment asks for, the
  // first house ad next, the list read again.
  static void Reset();
};

}  // namespace engine
