#pragma once
// The server's log: one line per event on standard error, with the time. Lines never carry a
// request's query or headers, where secrets travel.
#include <functional>
#include <string>

namespace dbserver {

void LogInfo(const std::string& text);
void LogError(const std::string& text);

// Tests read the lines here instead of standard error; an empty sink restores it.
void SetLogSink(std::function<void(const std::string& line)> sink);

}  // namespace dbserver
