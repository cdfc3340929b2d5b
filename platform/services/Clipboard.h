#pragma once
// The desktop's clipboard while SDL's video runs; a clipboard of the process's own otherwise
// (headless runs and tests), so that copy and paste behave the same everywhere.
#include <string>

namespace engine::Clipboard {

void SetText(const std::string& utf8);
std::string GetText();

}  // namespace engine::Clipboard
