#pragma once
// Builds objects from their data description: the scene file and templates share one form:
//   {"name": "Block", "tag": "Block", "active": true, "position": [x, y, z], "scale": [x, y, z],
//    "rotation": degrees, "template": "Prefabs/Other", "components": [{"type": "Name", …fields}],
//    "children": [ … ]}
// A scene file is {"physics": {"metersPerUnit": …, "gravity": [x, y]}, "objects": [ … ]}, the
// physics settings optional. In place of any object, {"include": "Scenes/Menu"} builds
// the object that file describes, as if it were written there (one file per panel).
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/scene/Scene.h"

namespace engine {

class SceneLoader {
 public:
  using Json = nlohmann::ordered_json;
  // Throws std::runtime_error naming the file, the object and the problem.
  static void LoadScene(Scene& scene, const std::filesystem::path& file);
  static void LoadScene(Scene& scene, const Json& document, const std::string& origin);
  // A detached object tree; references in it are not allowed (copies could not follow them).
  static GameObjectPtr BuildTemplate(const Json& description, const std::string& origin);
};

}  // namespace engine
