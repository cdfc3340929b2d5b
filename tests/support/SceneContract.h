#pragma once
// What loading any scene or template text must do: either build what it describes, which then
// runs for a couple of frames, or refuse it with std::runtime_error and leave the scene, its
// registered components, the physics world and its settings as they were. The fuzz target
// checks it on every input, drawing each loaded scene too; the unit tests replay what the fuzzer
// found through the same check.
#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app/Engine.h"
#include "platform/physics/Physics2D.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneLoader.h"

namespace engine_test {

class SceneContract {
 public:
  enum class Mode { Scene, Template };
  struct Outcome {
    bool loaded = false;
    std::string error;   // the refusal's reason
    std::string broken;  // empty while the contract holds
  };

  explicit SceneContract(engine::Engine& engine) : engine_(engine) {}
  // Also draws a loaded scene after its frames (off screen: the headless backend draws nothing).
  void DrawWith(std::function<void(engine::Scene&)> draw) { draw_ = std::move(draw); }

  // A scene document, or a template description copied into the scene as the game copies one.
  Outcome Check(Mode mode, std::string_view text) {
    const State before = Take();
    Outcome out;
    try {
      const auto document = engine::SceneLoader::Parse(text, "input");
      if (mode == Mode::Scene) {
        engine::SceneLoader::LoadScene(engine_.GetScene(), document, "input");
      } else {
        engine::GameObjectPtr prototype = engine::SceneLoader::BuildTemplate(document, "input");
        engine::Instantiate(prototype);
      }
      out.loaded = true;
    } catch (const std::runtime_error& e) {
      out.error = e.what();
      if (const std::string change = Difference(before, Take()); !change.empty())
        out.broken = "a refused load changed " + change + " (" + out.error + ")";
      return out;
    } catch (const std::exception& e) {
      out.broken = std::string("a load failed with something other than a refusal: ") + e.what();
      return out;
    }
    try {
      for (int i = 0; i < 2; ++i) engine_.Frame(1.0f / 60.0f);
      if (draw_) draw_(engine_.GetScene());
    } catch (const std::exception& e) {
      out.broken = std::string("a frame of a loaded scene threw: ") + e.what();
    }
    Clear(before);
    if (const std::string change = Difference(before, Take()); !change.empty() && out.broken.empty())
      out.broken = "destroying what a load built left " + change;
    return out;
  }

 private:
  struct State {
    std::vector<engine::GameObjectPtr> roots;
    size_t components;
    int bodies;
    engine::Vector2 gravity;
    float metersPerUnit;
  };

  State Take() const {
    return {engine_.GetScene().Roots(), engine_.GetScene().ComponentCount(), engine_.Physics().BodyCount(),
            engine_.Physics().gravity(), engine_.Physics().metersPerUnit()};
  }

  static std::string Difference(const State& a, const State& b) {
    if (a.roots != b.roots) return "the scene's roots";
    if (a.components != b.components)
      return "the registered components (" + std::to_string(a.components) + " to " + std::to_string(b.components) + ")";
    if (a.bodies != b.bodies) return "the bodies (" + std::to_string(a.bodies) + " to " + std::to_string(b.bodies) + ")";
    if (!(a.gravity == b.gravity)) return "the gravity";
    if (a.metersPerUnit != b.metersPerUnit) return "metersPerUnit";
    return {};
  }

  // Takes down what a load built (and whatever its objects made at the top of the scene), so
  // that the next input meets the same scene.
  void Clear(const State& before) {
    engine::Scene& scene = engine_.GetScene();
    for (const auto& root : std::vector<engine::GameObjectPtr>(scene.Roots()))
      if (std::find(before.roots.begin(), before.roots.end(), root) == before.roots.end()) scene.DestroyImmediate(root);
    engine::Physics2D& physics = engine_.Physics();
    // A scene may set both, but only while the world has no body.
    if (physics.BodyCount() == 0) {
      if (physics.metersPerUnit() != before.metersPerUnit) physics.SetMetersPerUnit(before.metersPerUnit);
      physics.SetGravity(before.gravity);
    }
  }

  engine::Engine& engine_;
  std::function<void(engine::Scene&)> draw_;
};

}  // namespace engine_test
