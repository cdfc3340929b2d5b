#pragma once
// The files of a device store beside its main file, and the steps that move them as one.
#include <string>

namespace engine {

// A recovery killed after the damaged file was moved aside and before the new one took its place
// left the new one under "FILE.recovering": it is complete (it was closed before anything was
// moved), so it takes its place now.
void FinishInterruptedRecovery(const std::string& path);

}  // namespace engine
