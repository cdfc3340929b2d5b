#pragma once
// Resources by path without extension, rooted at the content folder ("Figures/red_cube",
// "Levels/12", "Prefabs/Block"). Paths never leave the root: ".." and absolute paths are refused.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/GameObject.h"

namespace engine {

class Resources {
 public:
  static void SetRoot(std::filesystem::path root);
  static const std::filesystem::path& Root();
  // Changes with every SetRoot, so caches of located files know to start again.
  static unsigned RootGeneration();

  // The file behind a resource path, trying the extensions in order.
  static std::optional<std::filesystem::path> Locate(std::string_view path,
                                                     std::initializer_list<std::string_view> extensions);
  // Resource names (no folder, no extension) directly under a folder, sorted, one per name.
  static std::vector<std::string> List(std::string_view folder, std::initializer_list<std::string_view> extensions);

  // Text resources are .txt files. Missing ones log an error and give nothing.
  static std::optional<std::string> LoadText(std::string_view path);
  struct NamedText {
    std::string name;
    std::string text;
  };
  static std::vector<NamedText> LoadAllTexts(std::string_view folder);

  // A template (.json object description), built once and shared: changes made to it show in
  // every later copy. Null, with a logged error, when missing or broken.
  static GameObjectPtr LoadTemplate(std::string_view path);
  static void ClearCache();

  static std::optional<std::string> ReadFile(const std::filesystem::path& file);
};

}  // namespace engine
