#pragma once
// Unified native ads: the network hands over an ad's parts (pictures held in memory, texts)
// and the game lays them out in a panel of its own. The objects the game registers for the
// parts are how the network counts an ad's views and clicks.
#include <functional>
#include <memory>
#include <string>

#include "platform/ads/AdRequest.h"
#include "platform/render/Sprite.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

namespace engine {

class UnifiedNativeAd {
 public:
  UnifiedNativeAd(SpritePtr icon, SpritePtr adChoicesLogo, std::string advertiser, std::string headline,
                  std::string callToAction);

  SpritePtr GetIconTexture() const { return icon_; }
  SpritePtr GetAdChoicesLogoTexture() const { return adChoices_; }
  const std::string& GetAdvertiserText() const { return advertiser_; }
  const std::string& GetHeadlineText() const { return headline_; }
  const std::string& GetCallToActionText() const { return callToAction_; }

  // Each returns false for a null object. A call to action with a Button on it (or on its
  // parent, for a label inside a button) counts that button's clicks.
  bool RegisterAdChoicesLogoGameObject(GameObject* object);
  bool RegisterIconImageGameObject(GameObject* object);
  bool RegisterHeadlineTextGameObject(GameObject* object);
  bool RegisterAdvertiserTextGameObject(GameObject* object);
  bool RegisterCallToActionGameObject(GameObject* object);

  GameObject* AdChoicesLogoObject() const { return Live(adChoicesObject_); }
  GameObject* IconImageObject() const { return Live(iconObject_); }
  GameObject* HeadlineTextObject() const { return Live(headlineObject_); }
  GameObject* AdvertiserTextObject() const { return Live(advertiserObject_); }
  GameObject* CallToActionObject() const { return Live(actionObject_); }
  // Counted once, when its icon and headline have both been registered.
  int Impressions() const { return impressions_; }
  int Clicks() const { return *clicks_; }

 private:
  static GameObject* Live(const std::weak_ptr<GameObject>& o);
  bool Keep(std::weak_ptr<GameObject>& slot, GameObject* object);

  SpritePtr icon_, adChoices_;
  std::string advertiser_, headline_, callToAction_;
  std::weak_ptr<GameObject> adChoicesObject_, iconObject_, headlineObject_, advertiserObject_, actionObject_;
  int impressions_ = 0;
  std::shared_ptr<int> clicks_ = std::make_shared<int>(0);  // the button's listener may outlive the ad
};

using UnifiedNativeAdPtr = std::shared_ptr<UnifiedNativeAd>;

// Loads native ads for one ad unit. Built as AdLoader::Builder(unitId).ForUnifiedNativeAd()
// .Build(); a load ends AdNetwork::kLoadSeconds of real time later, on the game thread, in one
// of its two events. A loader that is gone by then hears nothing.
class AdLoader {
 public:
  class Builder {
   public:
    explicit Builder(std::string unitId) : unitId_(std::move(unitId)) {}
    Builder& ForUnifiedNativeAd() {
      unified_ = true;
      return *this;
    }
    AdLoader Build() const { return AdLoader(unitId_, unified_); }

   private:
    std::string unitId_;
    bool unified_ = false;
  };

  ~AdLoader();
  // A moved loader takes its load along: the events of the load come to the new one.
  AdLoader(AdLoader&& other) noexcept;
  AdLoader& operator=(AdLoader&&) = delete;

  std::function<void(AdLoader* sender, const UnifiedNativeAdPtr& ad)> onUnifiedNativeAdLoaded;
  std::function<void(AdLoader* sender, const std::string& message)> onAdFailedToLoad;

  void LoadAd(const AdRequest& request, Scene* scene = Scene::Current());
  bool IsLoading() const;

  const std::string& UnitId() const { return unitId_; }
  bool ForUnifiedNativeAds() const { return unified_; }
  const AdRequest& Request() const { return request_; }

  // The ad's AdChoices mark, as the network sends it with every native ad.
  static std::string AdChoicesLogoSvg();

 private:
  AdLoader(std::string unitId, bool unified) : unitId_(std::move(unitId)), unified_(unified) {}
  void Complete();

  std::string unitId_;
  bool unified_ = false;
  AdRequest request_;
  // The object that counts the load down; it calls back through this shared slot.
  std::shared_ptr<AdLoader*> self_ = std::make_shared<AdLoader*>(nullptr);
  std::weak_ptr<GameObject> timer_;
};

}  // namespace engine
