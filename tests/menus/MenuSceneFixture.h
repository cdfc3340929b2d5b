#pragma once
// The shipped menu over a bare play field: the camera with its music and click players, "GameArea" with its block holder, pause panel, the
// two walls and the play controller on "Background", then the menu, then "IntegrationObject".
// The progress lives in a device store of its own, read by the menu's creation step.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gameplay/TouchScript.h"
#include "menus/ButtonActions.h"
#include "platform/core/Log.h"
#include "platform/scene/SceneLoader.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Button.h"
#include "progress/Settings.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/HeadlessEngine.h"

class MenuSceneTest : public HeadlessEngineTest {
 protected:
  static constexpr const char* kScene = R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [
      {"type": "Camera", "orthographicSize": 5},
      {"type": "AudioSource", "clip": "Sound/main_sound", "volume": 0.35, "playOnAwake": false},
      {"type": "SoundClass"}
    ], "children": [{"name": "ClickPlayer", "components": [{"type": "AudioSource", "playOnAwake": false}]}]},
    {"name": "GameArea", "children": [
      {"name": "Blocks"},
      {"name": "PausePanel"},
      {"name": "Left", "scale": [1, 12, 1]},
      {"name": "Right", "scale": [1, 12, 1]},
      {"name": "Background", "tag": "WithTouchScript", "components": [{"type": "TouchScript"}]}
    ]},
    {"include": "Scenes/Menu"},
    {"name": "IntegrationObject"}
  ]})";

  MenuSceneTest() {
    Settings::SetCountersRefresh(nullptr);
    Settings::SetProgressUpload(nullptr);
    store = std::make_shared<engine::KeyValueStore>(folder / "device.sqlite");
    Settings::UseStore(store);
    ButtonActions::activeGift = false;
    // The scene brings its own camera, with the music and click players, for controls to refer to.
    camera->name = "Test Camera";
    camera->tag = "Untagged";
  }
  ~MenuSceneTest() override {
    ButtonActions::activeGift = false;
    Settings::SetCountersRefresh(nullptr);
    Settings::UseStore(nullptr);
  }

  // Loads the scene and runs its first frame, which starts the menu.
  void Load(const std::string& scene = kScene) {
    engine::SceneLoader::LoadScene(engine.GetScene(), engine::SceneLoader::Json::parse(scene), "menu test");
    Frames(1);
  }

  engine::GameObject* At(const std::string& path) {
    engine::GameObject* object = engine.GetScene().FindPath(path);
    EXPECT_NE(object, nullptr) << path;
    return object;
  }
  engine::Button* ButtonAt(const std::string& path) {
    engine::GameObject* object = At(path);
    return object ? object->GetComponent<engine::Button>() : nullptr;
  }
  // A touch down and up at a point of the 1080x1920 screen, counted from its top left.
  void Tap(float x, float y) {
    engine.Input().TouchDown(0, {x, 1920 - y});
    Frames(1);
    engine.Input().TouchUp(0, {x, 1920 - y});
    Frames(1);
  }
  ButtonActions* Menu() { return At("BallGame")->GetComponent<ButtonActions>(); }
  std::string Saved() const { return store->GetString(Settings::kSaveKey).value_or("<no Save>"); }

  engine_test::TempFolder folder;
  std::shared_ptr<engine::KeyValueStore> store;
};
