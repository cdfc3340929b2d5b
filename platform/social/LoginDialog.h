#pragma once
// The social network's log-in sheet: a dialog over everything else that says what it is for and
// lists the asked permissions, with a button that accepts and one that declines. Its buttons
// answer through SocialNetwork::AnswerLogIn.
#include <string>
#include <vector>

#include "platform/scene/GameObject.h"

namespace engine {

class Scene;

namespace LoginDialog {

// The words the sheet shows for a permission.
std::string Describe(const std::string& permission);

// The sheet's root object "SocialLoginDialog", with "Card/Accept" and "Card/Cancel" buttons.
GameObjectPtr Create(Scene& scene, const std::vector<std::string>& permissions);

}  // namespace LoginDialog
}  // namespace engine
