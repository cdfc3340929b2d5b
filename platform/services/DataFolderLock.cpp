#include "platform/services/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace engine {

DataFolderLock::DataFolderLock(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string path = (std::filesystem::path(folder) / "game.lock").string();
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) {
    problem = "cannot open " + path + ": " + std::strerror(errno);
    return;
  }
  if (flock(file, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) problem = "cannot lock " + path + ": " + std::strerror(errno);
    char text[32] = {};
    if (pread(file, text, sizeof text - 1, 0) > 0) holder = static_cast<pid_t>(std::strtol(text, nullptr, 10));
    close(file);
    return;
  }
  fd = file;
  const std::string pid = std::to_string(getpid()) + "\n";
  // Should this fail, the lock holds all the same; only a second game's message lacks the id.
  const bool written = ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
  (void)written;
}

DataFolderLock::~DataFolderLock() {
  if (fd >= 0) close(fd);
}

}  // namespace engine
