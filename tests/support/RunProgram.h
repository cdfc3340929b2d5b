#pragma once
// Runs a program to its end, with its own environment changes, and keeps what it wrote.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace engine_test {

struct ProgramResult {
  int exitCode = -1;  // -1 when it did not exit by itself
  std::string output;  // its standard output and error, interleaved
};

// `environment` entries are set (an empty value removes the variable) in the child only. A program
// still running after `timeoutSeconds` is ended (SIGALRM), so a hang fails the test, not the run.
inline ProgramResult RunProgram(const std::vector<std::string>& args,
                                const std::map<std::string, std::string>& environment = {},
                                unsigned timeoutSeconds = 60) {
  ProgramResult result;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    for (const auto& [name, value] : environment)
      value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    alarm(timeoutSeconds);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace engine_test
