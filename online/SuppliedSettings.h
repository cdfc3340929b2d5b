#pragma once
// The settings supplied with the application: where its online services are and who it is to
// them. Read from "Settings/app" (see engine::AppSettings); the values below are the built-in
// ones that apply when the file or a value in it is missing or broken.
#include <string>
#include <vector>

struct SuppliedSettings {
  std::string databaseUrl = "http://127.0.0.1:8765/";  // always ends in "/"
  std::string privacyPolicyUrl = "https://www.example.com/ballgame/privacy-policy";
  std::string storePageUrl = "https://www.example.com/ballgame/store";
  // A page that shares the address appended to it, percent-encoded; empty: sharing copies the
  // store page's address only.
  std::string sharePageUrl;
  std::string adApplicationId = "house-app-ballgame-7f3c2a91";
  std::string adRewardedUnitId = "house-unit-rewarded-4e81";
  std::string adInterstitialUnitId = "house-unit-interstitial-2b07";
  std::string adBannerUnitId = "house-unit-banner-9d5c";
  std::string adNativeUnitId = "house-unit-native-63fa";
  // One id of 16 and one of 32 hexadecimal digits.
  std::vector<std::string> adTestDevices = {"3F1A9C27D4E86B05", "9B2E4F71C08A3D56E1F7042B6C9A8D3E"};

  // Read once, on first use, and again only after the content folder changes or Forget. Any thread.
  static SuppliedSettings Get();
  // The next Get reads the file and the environment again (after the environment changed).
  static void Forget();
  // Reads the file and the environment now.
  static SuppliedSettings Read();
};
