#pragma once
// Opens a web address with the desktop's default handler, without a shell.
#include <string>

namespace engine {

// Only http:// and https:// addresses are opened; anything else is logged and refused.
// True when the handler was started; it runs on its own and is reaped in the background.
bool OpenUrl(const std::string& address);

// The same with another handler program (looked up in PATH unless it holds a '/').
bool OpenUrl(const std::string& address, const std::string& program);

}  // namespace engine
