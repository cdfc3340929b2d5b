#pragma once
// A full-screen ad of our network, shown at a pause of the game (see FullScreenAd). One
// object loads one ad and shows it once. A shown ad stays on screen until the player closes
// it, even when its InterstitialAd is gone by then; one that was never shown leaves with it.
#include <memory>
#include <string>

#include "platform/ads/AdRequest.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

namespace engine {

class FullScreenAd;

class InterstitialAd {
 public:
  explicit InterstitialAd(std::string unitId, Scene* scene = Scene::Current());
  ~InterstitialAd();
  InterstitialAd(const InterstitialAd&) = delete;
  InterstitialAd& operator=(const InterstitialAd&) = delete;

  void LoadAd(const AdRequest& request);
  bool IsLoaded() const;
  // Covers the screen with the loaded ad; does nothing when none has loaded.
  void Show();
  bool IsShowing() const;
  // Why the last load failed; empty when it did not.
  std::string LoadError() const;

  const std::string& UnitId() const { return unitId_; }
  const AdRequest& Request() const { return request_; }
  // The object that draws it; null once it is gone.
  GameObjectPtr Object() const;

 private:
  FullScreenAd* Ad() const;

  std::string unitId_;
  AdRequest request_;
  std::weak_ptr<GameObject> object_;
};

}  // namespace engine
