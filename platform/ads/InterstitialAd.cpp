#include "platform/ads/InterstitialAd.h"

#include "platform/ads/FullScreenAd.h"

namespace engine {

InterstitialAd::InterstitialAd(std::string unitId, Scene* scene) : unitId_(std::move(unitId)) {
  if (scene) object_ = FullScreenAd::Create(*scene, "InterstitialAd", false);
}

InterstitialAd::~InterstitialAd() {
  auto object = Object();
  if (object && !IsShowing()) engine::Destroy(object);
}

GameObjectPtr InterstitialAd::Object() const {
  auto object = object_.lock();
  return Exists(object) ? object : nullptr;
}

FullScreenAd* InterstitialAd::Ad() const {
  auto object = Object();
  return object ? object->GetComponent<FullScreenAd>() : nullptr;
}

void InterstitialAd::LoadAd(const AdRequest& request) {
  request_ = request;
  if (auto* ad = Ad()) ad->Load(request);
}

bool InterstitialAd::IsLoaded() const {
  auto* ad = Ad();
  return ad && ad->IsLoaded();
}

void InterstitialAd::Show() {
  if (auto* ad = Ad()) ad->Show();
}

bool InterstitialAd::IsShowing() const {
  auto* ad = Ad();
  return ad && ad->IsShowing();
}

std::string InterstitialAd::LoadError() const {
  auto* ad = Ad();
  return ad ? ad->LoadError() : std::string();
}

}  // namespace engine
