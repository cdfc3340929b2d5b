#include "platform/social/LoginDialog.h"

#include "platform/social/SocialNetwork.h"
#include "platform/ui/Dialog.h"

namespace engine::LoginDialog {

std::string Describe(const std::string& permission) {
  if (permission == "public_profile") return "your public profile";
  if (permission == "email") return "your email address";
  return permission;
}

GameObjectPtr Create(Scene& scene, const std::vector<std::string>& permissions) {
  std::string asked;
  for (size_t i = 0; i < permissions.size(); ++i)
    asked += (i == 0 ? "" : i + 1 == permissions.size() ? " and " : ", ") + Describe(permissions[i]);
  std::vector<std::string> lines{"Link your social account to share the game with friends."};
  if (!asked.empty()) lines.push_back("The game may see " + asked + ".");
  return Dialog::Create(scene, "SocialLoginDialog", "Social log-in", lines,
                        {{"Accept", "Link account", [] { SocialNetwork::AnswerLogIn(true); }},
                         {"Cancel", "Not now", [] { SocialNetwork::AnswerLogIn(false); }}});
}

}  // namespace engine::LoginDialog
