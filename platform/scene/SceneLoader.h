#pragma once
// Builds objects from their data description: the scene file and templates share one form:
//   {"name": "Block", "tag": "Block", "active": true, "position": [x, y, z], "scale": [x, y, z],
//    "rotation": degrees, "template": "Prefabs/Other", "components": [{"type": "Name", …fields}],
//    "children": [ … ]}
// A scene file is {"physics": {"metersPerUnit": …, "gravity": [x, y]}, "objects": [ … ]}, the
// physics settings optional. In place of any object, {"include": "Scenes/Menu"} builds
// the object that file describes, as if it were written there (one file per panel).
//
// These files can be changed by players, so what they may describe is bounded: a file past a
// limit is refused with an error naming it, and a refused load leaves nothing behind.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/scene/Scene.h"

namespace engine {

class SceneLoader {
 public:
  using Json = nlohmann::ordered_json;
  // Arrays and objects inside one another in one file.
  static constexpr int kMaxJsonDepth = 64;
  // Objects under objects, counting those that included files and templates bring.
  static constexpr int kMaxObjectDepth = 32;
  // Objects one load builds, template copies included.
  static constexpr int kMaxObjects = 20000;
  static constexpr float kMinMetersPerUnit = 0.001f, kMaxMetersPerUnit = 1000;
  static constexpr float kMaxGravity = 10000;  // units/s² along either axis
  // Larger files are refused unread (the shipped ones are a few dozen KB).
  static constexpr std::uintmax_t kMaxFileBytes = 4 << 20;

  // The text of a scene, template or included file: std::runtime_error naming `origin` when it
  // cannot be read or is larger than kMaxFileBytes.
  static std::string ReadFile(const std::filesystem::path& file, const std::string& origin);
  // The text of a scene, template or included file: std::runtime_error naming `origin` when it
  // is not JSON or is nested deeper than kMaxJsonDepth.
  static Json Parse(std::string_view text, const std::string& origin);
  // Reads and parses a scene file and the files it includes on a thread of its own, so that a
  // LoadScene of that file that comes later finds them parsed (or meets the same error). What an
  // earlier call parsed and no load took is dropped. From one thread at a time.
  static void ParseAhead(const std::filesystem::path& file);
  // Throws std::runtime_error naming the file, the object and the problem; the scene and the
  // physics settings are then as they were.
  static void LoadScene(Scene& scene, const std::filesystem::path& file);
  static void LoadScene(Scene& scene, const Json& document, const std::string& origin);
  // A detached object tree; references in it are not allowed (copies could not follow them).
  static GameObjectPtr BuildTemplate(const Json& description, const std::string& origin);
};

}  // namespace engine
