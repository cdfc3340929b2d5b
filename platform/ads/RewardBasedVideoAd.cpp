#include "platform/ads/RewardBasedVideoAd.h"

#include "platform/ads/FullScreenAd.h"

namespace engine {
namespace {

RewardBasedVideoAd*& Shared() {
  static RewardBasedVideoAd* instance = new RewardBasedVideoAd;
  return instance;
}

}  // namespace

RewardBasedVideoAd* RewardBasedVideoAd::Instance() { return Shared(); }

void RewardBasedVideoAd::Reset() {
  RewardBasedVideoAd* old = Shared();
  if (auto o = old->loading_.lock(); Exists(o)) engine::Destroy(o);
  if (auto o = old->shown_.lock(); Exists(o)) engine::Destroy(o);
  *old = RewardBasedVideoAd();
}

FullScreenAd* RewardBasedVideoAd::AdOf(const std::weak_ptr<GameObject>& object) {
  auto o = object.lock();
  return Exists(o) ? o->GetComponent<FullScreenAd>() : nullptr;
}

void RewardBasedVideoAd::LoadAd(const AdRequest& request, const std::string& unitId, Scene* scene) {
  request_ = request;
  unitId_ = unitId;
  if (auto o = loading_.lock(); Exists(o)) engine::Destroy(o);
  loading_.reset();
  if (!scene) return;
  auto object = FullScreenAd::Create(*scene, "RewardedVideoAd", true);
  loading_ = object;
  object->GetComponent<FullScreenAd>()->Load(request);
}

bool RewardBasedVideoAd::IsLoaded() const {
  auto* ad = AdOf(loading_);
  return ad && ad->IsLoaded();
}

void RewardBasedVideoAd::Show() {
  auto* ad = AdOf(loading_);
  if (!ad || !ad->Show()) return;
  CloseShown();
  shown_ = loading_;
  loading_.reset();
  const int showing = ++showings_;
  latestFinished_ = false;
  ad->onFinished = [this, showing] {
    if (showing != showings_) return;
    latestFinished_ = true;
    const AdReward reward = AdNetwork::Reward();
    // A listener may add another; those added now hear the next reward.
    const auto listeners = rewarded_;
    for (const auto& listener : listeners) listener(this, reward);
  };
}

bool RewardBasedVideoAd::IsPlaying() const {
  auto* ad = AdOf(shown_);
  return ad && ad->IsShowing();
}

float RewardBasedVideoAd::Remaining() const {
  auto* ad = AdOf(shown_);
  return ad && ad->IsShowing() ? ad->Remaining() : 0;
}

void RewardBasedVideoAd::CloseShown() {
  if (auto* ad = AdOf(shown_)) ad->Close();
  shown_.reset();
}

std::string RewardBasedVideoAd::LoadError() const {
  auto* ad = AdOf(loading_);
  return ad ? ad->LoadError() : std::string();
}

GameObjectPtr RewardBasedVideoAd::LoadingObject() const {
  auto o = loading_.lock();
  return Exists(o) ? o : nullptr;
}

GameObjectPtr RewardBasedVideoAd::ShownObject() const {
  auto o = shown_.lock();
  return Exists(o) ? o : nullptr;
}

}  // namespace engine
