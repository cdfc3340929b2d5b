#pragma once
// A content root of its own for a test: the button templates and their pictures from the
// shipped content, plus whatever level texts and avatars the test writes. The shipped root
// comes back when it goes.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/scene/Resources.h"
#include "tests/platform/ServicesTempFolder.h"

class MenuContent {
 public:
  MenuContent() : shipped_(engine::Resources::Root()) {
    namespace fs = std::filesystem;
    const fs::path root = folder_.Path();
    fs::create_directories(root / "Prefabs");
    fs::create_directories(root / "Levels");
    fs::create_directories(root / "Avatars/png");
    for (const char* prefab : {"Prefabs/LevelButton.json", "Prefabs/AvatarButton.json"})
      fs::copy_file(shipped_ / prefab, root / prefab);
    fs::copy(shipped_ / "Buttons", root / "Buttons", fs::copy_options::recursive);
    engine::Resources::SetRoot(root);
  }
  ~MenuContent() { engine::Resources::SetRoot(shipped_); }
  MenuContent(const MenuContent&) = delete;
  MenuContent& operator=(const MenuContent&) = delete;

  void Write(const std::string& path, const std::string& text) const { std::ofstream(folder_ / path) << text; }
  void Level(const std::string& name, const std::string& text = "1s;0;0;0;0;0;0") const {
    Write("Levels/" + name + ".txt", text);
  }
  // Avatar pictures are copies of one shipped picture under new names.
  void Avatar(const std::string& name) const {
    std::filesystem::copy_file(shipped_ / "Avatars/png/001-pandaBear.svg", folder_.Path() / "Avatars/png" / (name + ".svg"));
  }

 private:
  engine_test::TempFolder folder_;
  std::filesystem::path shipped_;
};
