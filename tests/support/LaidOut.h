#pragma once
// Where the UI layout puts an object, for tests that look at the screen as a player sees it.
#include <optional>

#include "platform/scene/Scene.h"
#include "platform/ui/UiLayout.h"

namespace engine_test {

// The object's rectangle in surface pixels (origin bottom left) at that surface size; none when
// it is not laid out (inactive, or under no canvas).
inline std::optional<engine::Rect> LaidOutRect(engine::Scene& scene, const engine::GameObject* object,
                                               int width = 1080, int height = 1920) {
  for (const auto& canvas : engine::UiLayout::Build(scene, width, height))
    for (const auto& node : canvas.nodes)
      if (node.object == object) return node.screen;
  return std::nullopt;
}

}  // namespace engine_test
