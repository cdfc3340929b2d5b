#pragma once
// The social network on "IntegrationObject": reports every launch as an app activation, asks
// the player to log in (from the second launch on, until answered), and shares the game's
// store page ("ShareLink").
#include <memory>
#include <string>

#include "platform/scene/Component.h"
#include "platform/social/SocialNetwork.h"

class FBIntegration : public engine::Behaviour<FBIntegration> {
 public:
  // The device store's record of the player's answer to the log-in ("accepted" or "declined"),
  // "later" until the player has been asked.
  static constexpr const char* kLoginAnswerKey = "SocialLogin";
  static constexpr const char* kAskNextLaunch = "later";

  FBIntegration() = default;
  // A copy hears its own callbacks only.
  FBIntegration(const FBIntegration& other) : engine::Behaviour<FBIntegration>(other) {}

  void Awake() override;
  void Start() override;

  void InitCallback();
  void AuthCallback(const engine::LoginResult& result);
  // Game time stands still while the network's screens cover the game.
  void OnGameShown(bool isGameShown);
  void ShareLink();
  void ShareCallback(const engine::ShareResult& result);

  bool HandleMessage(const std::string& method, const engine::MessageArgument& argument) override;

 private:
  // Asked at start-up only until the player has answered once on this device.
  void LogInRequest();
  template <class F>
  auto WhileAlive(F f);

  std::string link;
  std::shared_ptr<int> life = std::make_shared<int>(0);
};
