#pragma once
// A fresh, empty content folder in place of the shipped one for as long as it lives.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/scene/Resources.h"
#include "tests/platform/ServicesTempFolder.h"

namespace engine_test {

class TempContentRoot {
 public:
  TempContentRoot() : previous(engine::Resources::Root()) { engine::Resources::SetRoot(folder.Path()); }
  ~TempContentRoot() { engine::Resources::SetRoot(previous); }
  TempContentRoot(const TempContentRoot&) = delete;
  TempContentRoot& operator=(const TempContentRoot&) = delete;

  // Writes a file at a path relative to the content folder, making its folders.
  void Write(const std::string& relative, const std::string& text) const {
    const auto file = folder.Path() / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  std::string operator/(const std::string& relative) const { return folder / relative; }

 private:
  TempFolder folder;
  std::filesystem::path previous;
};

}  // namespace engine_test
