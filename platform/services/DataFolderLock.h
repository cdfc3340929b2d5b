#pragma once
// One game per data folder: an advisory lock on "game.lock" there, held while the object lives.
// The kernel drops it when its process ends in any way, so a killed game never blocks the next.
#include <sys/types.h>

#include <string>

namespace engine {

class DataFolderLock {
 public:
  // Tries once, without waiting. The folder is made when missing.
  explicit DataFolderLock(const std::string& folder);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  bool Held() const { return fd >= 0; }
  // When another process holds the lock: its process id as it wrote it (0 when unreadable).
  pid_t Holder() const { return holder; }
  // Why the lock could not be tried at all (no folder, no file); empty otherwise.
  const std::string& Problem() const { return problem; }

 private:
  int fd = -1;
  pid_t holder = 0;
  std::string problem;
};

}  // namespace engine
