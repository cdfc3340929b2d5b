#pragma once
// A scratch folder of one fuzzing process: on tmpfs when there is one (the targets commit
// synced writes), named by `prefix` and the process id, with the folders of earlier runs that
// crashed or were killed (fork mode stops its workers that way) removed first.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline void RemoveFoldersOfGoneRuns(const std::filesystem::path& base, const std::string& prefix) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (kill(static_cast<pid_t>(std::stol(digits)), 0) != 0 && errno == ESRCH)
      std::filesystem::remove_all(entry.path(), ec);
  }
}

// Makes the folder (empty) and returns it; aborts with a message when it cannot.
inline std::filesystem::path MakeProcessFolder(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = tmp && *tmp ? fs::path(tmp) : fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                                                        : fs::temp_directory_path();
  RemoveFoldersOfGoneRuns(base, prefix);
  fs::path made = base / (prefix + std::to_string(getpid()));
  fs::remove_all(made, ec);
  if (!fs::create_directory(made, ec)) {
    std::fprintf(stderr, "%scannot make %s: %s\n", prefix.c_str(), made.c_str(), ec.message().c_str());
    std::abort();
  }
  return made;
}

}  // namespace fuzz
