#include "platform/ads/AdNetwork.h"

#include <cstdlib>
#include <vector>

#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "platform/services/Json.h"

namespace engine {
namespace {

constexpr const char* kCatalogue = "Ads/house";

AdFill FillFromEnvironment() {
  const char* value = std::getenv("BALLGAME_AD_FILL");
  if (!value || !*value) return AdFill::Serve;
  const std::string fill = value;
  if (fill == "none") return AdFill::NoFill;
  if (fill == "fail") return AdFill::Fail;
  Log::Error("BALLGAME_AD_FILL must be \"none\" or \"fail\", not \"" + fill + "\"; ads are served");
  return AdFill::Serve;
}

struct State {
  bool initialized = false;
  std::string applicationId;
  AdFill fill = FillFromEnvironment();
  size_t next = 0;
  unsigned catalogueGeneration = 0;  // the content root the list was read from; 0: not read
  std::vector<HouseAd> catalogue;
  AdReward reward{"Crystals", 50};
};

State& Network() {
  static State state;
  return state;
}

std::vector<HouseAd> ReadCatalogue() {
  const auto file = Resources::Locate(kCatalogue, {".json"});
  const auto text = file ? Resources::ReadFile(*file) : std::nullopt;
  std::string error = "it is missing";
  const auto parsed = text ? ParseJson(*text, &error) : std::nullopt;
  const Json* ads = nullptr;
  if (parsed && parsed->is_object() && parsed->contains("ads") && (*parsed)["ads"].is_array()) ads = &(*parsed)["ads"];
  else if (parsed) error = "it must be {\"ads\": [...]}";
  if (!ads) {
    Log::Error(std::string("House ads \"") + kCatalogue + ".json\" cannot be used (" + error + "); no ad is served");
    return {};
  }
  std::vector<HouseAd> out;
  for (size_t i = 0; i < ads->size(); ++i) {
    const Json& ad = (*ads)[i];
    auto text = [&](const char* key) {
      return ad.is_object() && ad.contains(key) && ad[key].is_string() ? ad[key].get<std::string>() : std::string();
    };
    HouseAd house{text("picture"), text("headline"), text("body"), text("action"), text("poster"), text("icon")};
    if (!text("advertiser").empty()) house.advertiser = text("advertiser");
    if (house.picture.empty() || house.headline.empty() || house.action.empty()) {
      Log::Error(std::string("House ad ") + std::to_string(i) + " in \"" + kCatalogue +
                 ".json\" needs a picture, a headline and an action; it is left out");
      continue;
    }
    out.push_back(std::move(house));
  }
  return out;
}

}  // namespace

void AdNetwork::Initialize(const std::string& applicationId) {
  Network().initialized = true;
  Network().applicationId = applicationId;
}

bool AdNetwork::IsInitialized() { return Network().initialized; }
const std::string& AdNetwork::ApplicationId() { return Network().applicationId; }
AdFill AdNetwork::Fill() { return Network().fill; }
void AdNetwork::SetFill(AdFill fill) { Network().fill = fill; }

std::optional<HouseAd> AdNetwork::NextHouseAd() {
  State& s = Network();
  if (s.catalogueGeneration != Resources::RootGeneration()) {
    s.catalogue = ReadCatalogue();
    s.catalogueGeneration = Resources::RootGeneration();
  }
  if (s.catalogue.empty()) return std::nullopt;
  return s.catalogue[s.next++ % s.catalogue.size()];
}

std::optional<HouseAd> AdNetwork::Serve(std::string& error) {
  error.clear();
  if (!IsInitialized()) error = "The ad network is not initialised";
  else if (Fill() == AdFill::Fail) error = "Network error";
  auto ad = error.empty() && Fill() == AdFill::Serve ? NextHouseAd() : std::nullopt;
  if (!ad && error.empty()) error = "No fill";
  return ad;
}

AdReward AdNetwork::Reward() { return Network().reward; }
void AdNetwork::SetReward(AdReward reward) { Network().reward = std::move(reward); }

void AdNetwork::Reset() { Network() = State{}; }

}  // namespace engine
