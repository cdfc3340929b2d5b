#pragma once
// Opening an address where a person can see what happened: the desktop's handler opens it, and
// when none does (no handler, or one that gives up: no browser), the address is put on the
// clipboard and shown in a small dialog, "Link copied".
#include <string>

#include "platform/scene/GameObject.h"

namespace engine {

// The handler's outcome is known only when it exits; the dialog then comes in a later frame.
void OpenLink(const std::string& address, const std::string& program = "xdg-open");

// Puts `address` on the clipboard and shows the dialog "LinkCopiedDialog": `why`, then the address.
GameObjectPtr ShowLinkCopied(const std::string& address, const std::string& why);

}  // namespace engine
