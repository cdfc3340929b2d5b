#pragma once
// The network's one rewarded-video instance. Each LoadAd prepares one video (see
// FullScreenAd); Show plays it over the whole screen with a countdown and a close control.
// The rewarded event fires once, when the video has played to its end; a video closed before
// then pays nothing. A new load while a video plays does not stop it. Events come on the game
// thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads/AdNetwork.h"
#include "platform/ads/AdRequest.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

namespace engine {

class FullScreenAd;

class RewardBasedVideoAd {
 public:
  using RewardedListener = std::function<void(RewardBasedVideoAd* sender, const AdReward& reward)>;

  static RewardBasedVideoAd* Instance();

  void LoadAd(const AdRequest& request, const std::string& unitId, Scene* scene = Scene::Current());
  bool IsLoaded() const;
  void Show();

  // The video on screen now, if any.
  bool IsPlaying() const;
  // Seconds left of the video on screen; 0 when none plays.
  float Remaining() const;
  // Closes the video on screen, as its close control does.
  void CloseShown();

  void AddRewardedListener(RewardedListener listener) { rewarded_.push_back(std::move(listener)); }
  int RewardedListenerCount() const { return static_cast<int>(rewarded_.size()); }
  // How many showings so far; a reward belongs to the showing that earned it.
  int Showings() const { return showings_; }
  // Whether the latest showing played to its end.
  bool LatestWatchedToEnd() const { return latestFinished_; }

  const std::string& UnitId() const { return unitId_; }
  const AdRequest& Request() const { return request_; }
  std::string LoadError() const;
  GameObjectPtr LoadingObject() const;
  GameObjectPtr ShownObject() const;

  // Back to a fresh run: nothing loaded, no listeners, no video on screen.
  static void Reset();

 private:
  static FullScreenAd* AdOf(const std::weak_ptr<GameObject>& object);

  std::string unitId_;
  AdRequest request_;
  std::weak_ptr<GameObject> loading_, shown_;
  std::vector<RewardedListener> rewarded_;
  int showings_ = 0;
  bool latestFinished_ = false;
};

}  // namespace engine
