#pragma once
// Opens a web address with the desktop's default handler, without a shell.
#include <atomic>
#include <memory>
#include <string>

namespace engine {

// Only http:// and https:// addresses are opened; anything else is logged and refused.
// True when the handler was started; it runs on its own and is reaped in the background.
bool OpenUrl(const std::string& address);

// The same with another handler program (looked up in PATH unless it holds a '/').
bool OpenUrl(const std::string& address, const std::string& program);

// How a started handler ended: `done` once it has exited, with its exit status (or 128 + the
// signal that ended it). Written by the thread that reaps it, read by anyone.
struct HandlerExit {
  std::atomic<bool> done{false};
  std::atomic<int> status{0};
};
// The same, telling `exit` how the handler ended.
bool OpenUrl(const std::string& address, const std::string& program, std::shared_ptr<HandlerExit> exit);

}  // namespace engine
