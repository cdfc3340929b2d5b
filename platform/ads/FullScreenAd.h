#pragma once
// What interstitials and rewarded videos have in common: an object of the scene (an overlay
// canvas above everything, the banner too) that loads one house ad, AdNetwork::kLoadSeconds of
// real time after it is asked, and shows it over the whole screen with a close control. While
// one covers the game, game time stands still (time scale 0); it runs again at the scale it
// had once the last one is closed. A closed ad removes its object.
#include <functional>
#include <string>

#include "platform/ads/AdNetwork.h"
#include "platform/ads/AdRequest.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

namespace engine {

class FullScreenAd : public Behaviour<FullScreenAd> {
 public:
  // A video counts down this many seconds of real time before its reward is earned.
  static constexpr float kVideoSeconds = 5;

  // Its object, named `name`, under the scene's roots; a video has a countdown.
  static GameObjectPtr Create(Scene& scene, const char* name, bool video);

  void Load(const AdRequest& request);
  // Only a loaded ad shows, once.
  bool Show();
  // The close control's click.
  void Close();

  bool IsLoading() const { return loading_; }
  bool IsLoaded() const { return loaded_; }
  bool IsShowing() const { return showing_; }
  bool WatchedToEnd() const { return finished_; }
  const std::string& LoadError() const { return error_; }
  const AdRequest& Request() const { return request_; }
  // Seconds of the video still to play.
  float Remaining() const;

  std::function<void()> onLoaded;
  std::function<void(const std::string&)> onFailed;
  std::function<void()> onFinished;  // a video played to its end
  std::function<void()> onClosed;

  void Update() override;
  void OnDestroy() override;

  // How many ads cover the game now.
  static int Covering();

 private:
  void Complete();
  void Put(const HouseAd& ad);
  void ShowCountdown();
  void Uncover();
  GameObject* Part(const char* path) const { return gameObject()->FindChild(path); }

  bool video_ = false;
  AdRequest request_;
  bool loading_ = false, loaded_ = false, showing_ = false, finished_ = false, covering_ = false;
  std::string error_;
  float waited_ = 0, played_ = 0;
  unsigned long long startFrame_ = 0;
};

}  // namespace engine
