#pragma once
// The social network's log-in dialog: an overlay canvas over everything else that lists the
// asked permissions, with a button that accepts and one that declines. Its buttons answer
// through SocialNetwork::AnswerLogIn.
#include <string>
#include <vector>

#include "platform/scene/GameObject.h"

namespace engine {

class Scene;

namespace LoginDialog {

// Over every other canvas, the ad banner's too.
constexpr int kSortingOrder = 2000;
constexpr float kButtonHeight = 160;

// The words the dialog shows for a permission.
std::string Describe(const std::string& permission);

// The dialog's root object "SocialLoginDialog", with "Card/Accept" and "Card/Cancel" buttons.
GameObjectPtr Create(Scene& scene, const std::vector<std::string>& permissions);

}  // namespace LoginDialog
}  // namespace engine
