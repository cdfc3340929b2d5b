#include "online/FBIntegration.h"

#include "gameplay/EndlessGameState.h"
#include "online/SuppliedSettings.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/ComponentRegistry.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(FBIntegration);

using engine::Log;
using engine::SocialNetwork;

// The network keeps its callbacks after the component is gone; they must not reach a dead one.
template <class F>
auto FBIntegration::WhileAlive(F f) {
  return [alive = std::weak_ptr<int>(life), f](auto&&... args) {
    if (alive.lock()) f(std::forward<decltype(args)>(args)...);
  };
}

void FBIntegration::Awake() {
  if (SocialNetwork::IsInitialized()) {
    SocialNetwork::ActivateApp();
    return;
  }
  SocialNetwork::Init(WhileAlive([this] { InitCallback(); }),
                      WhileAlive([this](bool isGameShown) { OnGameShown(isGameShown); }));
}

void FBIntegration::Start() { LogInRequest(); }

void FBIntegration::InitCallback() {
  if (SocialNetwork::IsInitialized())
    SocialNetwork::ActivateApp();
  else
    Log::Info("Failed to Initialize the Facebook SDK");
}

void FBIntegration::LogInRequest() {
  const auto answer = Settings::GetStoredValue(kLoginAnswerKey);
  // The first launch belongs to the welcome gift: a second dialog over it would only be waved
  // away. The player is asked from the next launch on, until answered once.
  if (!answer) {
    Settings::SetStoredValue(kLoginAnswerKey, kAskNextLaunch);
    return;
  }
  if (*answer != kAskNextLaunch) return;
  // A start that offers an endless game put aside belongs to that question; asked next time.
  if (Settings::GetStoredValue(EndlessGameState::kStoreKey)) return;
  SocialNetwork::LogInWithReadPermissions({"public_profile", "email"},
                                          WhileAlive([this](const engine::LoginResult& r) { AuthCallback(r); }));
}

void FBIntegration::AuthCallback(const engine::LoginResult& result) {
  if (SocialNetwork::IsLoggedIn()) {
    Settings::SetStoredValue(kLoginAnswerKey, "accepted");
    const auto token = SocialNetwork::CurrentAccessToken();
    Log::Info(token->userId);
    for (const auto& permission : token->permissions) Log::Info(permission);
  } else {
    // A log-in that could not be shown is asked for again at the next launch.
    if (result.cancelled) Settings::SetStoredValue(kLoginAnswerKey, "declined");
    Log::Info("User cancelled login");
  }
}

void FBIntegration::OnGameShown(bool isGameShown) { engine::Time::SetTimeScale(isGameShown ? 1.0f : 0.0f); }

void FBIntegration::ShareLink() {
  const SuppliedSettings settings = SuppliedSettings::Get();
  link = settings.storePageUrl;
  SocialNetwork::SetSharePage(settings.sharePageUrl);
  SocialNetwork::ShareLink(link, "", "", "", WhileAlive([this](const engine::ShareResult& r) { ShareCallback(r); }));
}

void FBIntegration::ShareCallback(const engine::ShareResult& result) {
  if (result.cancelled || !result.error.empty())
    Log::Info("ShareLink Error: " + result.error);
  else if (result.postId.empty())
    Log::Info("ShareLink success!");
  else
    Log::Info(result.postId);
}

bool FBIntegration::HandleMessage(const std::string& method, const engine::MessageArgument& /*argument*/) {
  if (method != "ShareLink") return false;
  ShareLink();
  return true;
}
