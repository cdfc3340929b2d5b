#pragma once
// Work done on a forked copy of this process, its result sent back through a pipe. The copy
// ends with _exit: it runs no destructor, so nothing the parent owns (files, stores) is closed
// or flushed twice.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace forked {

// Reads exactly `size` bytes; false at the end of the pipe or on an error.
inline bool ReadAll(int fd, void* data, size_t size) {
  auto* at = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = read(fd, at, size);
    if (n <= 0) return false;
    at += n, size -= static_cast<size_t>(n);
  }
  return true;
}

struct Child {
  pid_t pid = -1;
  int fd = -1;  // the read end of its pipe
};

// Starts `work` in a copy of this process; what it returns is written to the pipe, and the copy
// exits 0 when all of it was written, 2 when it was not or `work` threw (its message on stderr).
inline Child Start(const std::function<std::string()>& work) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("cannot make a pipe");
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    close(fds[0]);
    int code = 2;
    try {
      const std::string out = work();
      code = write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    std::fflush(nullptr);
    _exit(code);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

// Everything the child wrote, once it has exited 0; throws otherwise. `reaped` says the caller
// has already waited for it (with `status`).
inline std::string Finish(const Child& child, bool reaped = false, int status = 0) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(child.fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(child.fd);
  if (!reaped) waitpid(child.pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("a forked copy failed");
  return out;
}

}  // namespace forked
