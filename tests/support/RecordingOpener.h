#pragma once
// A stand-in for the desktop's handler of web addresses: a script in a test's folder that
// writes the arguments it was started with, one a line, for the test to read back once it ran.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace engine_test {

class RecordingOpener {
 public:
  // The script `name` in `folder` ("xdg-open" is found first when the folder leads the PATH).
  explicit RecordingOpener(const std::filesystem::path& folder, const std::string& name = "xdg-open")
      : program_(folder / name), opened_(folder / (name + ".opened")) {
    std::ofstream(program_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << opened_.string() << ".tmp\" && mv \""
                            << opened_.string() << ".tmp\" \"" << opened_.string() << "\"\n";
    chmod(program_.c_str(), 0755);
  }

  const std::filesystem::path& Program() const { return program_; }

  // What it was given, once it has run (it runs on its own: waits up to 20 s); "" if it never ran.
  std::string Opened() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(opened_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(opened_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path program_, opened_;
};

}  // namespace engine_test
