#pragma once
// A banner of our ad network. It lives as its own object in the scene (an overlay canvas over
// everything else) and draws the house ad it was served at the top or bottom centre of the
// screen, with an "Ad" badge ("Test Ad" for a request that names test devices).
//
// A new banner is hidden and empty. LoadAd completes AdNetwork::kLoadSeconds later, on the game
// thread; Show and Hide may come at any time, and a shown banner appears as soon as its ad
// has loaded. Destroy (or the destructor) removes the object. The scene owns the object: once
// the scene has destroyed it the banner does nothing and reports itself destroyed.
#include <memory>
#include <string>

#include "platform/ads/AdRequest.h"
#include "platform/core/Math.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

namespace engine {

// In density-independent units. The content is laid out for the standard banner.
struct AdSize {
  int width = 0;
  int height = 0;
  // The network's standard banner.
  static constexpr AdSize Banner() { return {320, 50}; }
};

enum class AdPosition { Top, Bottom };

class BannerAd;

class BannerView {
 public:
  // Reference pixels (of the 1080x1920 canvas) per unit: the standard banner is 832x130.
  static constexpr float kReferencePixelsPerUnit = 2.6f;

  BannerView(std::string unitId, AdSize size, AdPosition position, Scene* scene = Scene::Current());
  ~BannerView();
  BannerView(const BannerView&) = delete;
  BannerView& operator=(const BannerView&) = delete;

  void LoadAd(const AdRequest& request);
  void Show();
  void Hide();
  void Destroy();

  bool IsLoaded() const;
  // Asked to show and not hidden since (drawn once its ad has loaded).
  bool IsShown() const;
  bool IsDestroyed() const;
  // Why the last load failed ("No fill", ...); empty when it did not.
  std::string LoadError() const;

  // Its top-left corner in screen pixels, counted from the screen's top left.
  Vector2 GetPosition() const;
  // Its size in reference pixels of the canvas.
  Vector2 ReferenceSize() const;

  const std::string& UnitId() const { return unitId_; }
  AdPosition Position() const { return position_; }
  // The request of the last LoadAd.
  const AdRequest& Request() const { return request_; }
  // The object that draws it; null once it is gone.
  GameObjectPtr Object() const;

 private:
  BannerAd* Ad() const;

  std::string unitId_;
  AdSize size_;
  AdPosition position_;
  AdRequest request_;
  std::weak_ptr<GameObject> object_;
};

}  // namespace engine
