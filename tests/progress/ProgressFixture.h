#pragma once
// A headless scene with the two objects LoadProggress looks up, and a fresh device store in a
// temporary folder for every test.
#include <memory>
#include <string>

#include "gameplay/TouchScript.h"
#include "platform/services/KeyValueStore.h"
#include "platform/ui/Image.h"
#include "progress/Settings.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/HeadlessEngine.h"

class ProgressTest : public HeadlessEngineTest {
 protected:
  ProgressTest() {
    iconButton = engine::GameObject::Create("IconButton");
    iconImage = iconButton->AddComponent<engine::Image>();
    background = engine::GameObject::Create("Background");
    controller = background->AddComponent<TouchScript>();
    Settings::SetCountersRefresh(nullptr);
    Settings::SetProgressUpload(nullptr);
    Settings::SetTouchScript(nullptr);
    OpenStore();
  }
  ~ProgressTest() override {
    Settings::SetCountersRefresh(nullptr);
    Settings::SetProgressUpload(nullptr);
    Settings::SetTouchScript(nullptr);
    Settings::UseStore(nullptr);
  }

  // Like starting the application again: the facade forgets the record and reads the file anew.
  void OpenStore() {
    store = std::make_shared<engine::KeyValueStore>(storePath);
    Settings::UseStore(store);
  }

  // A loaded first-run record, so that saves are allowed.
  void StartFresh() {
    Settings::LoadProggress();
    engine::Log::Clear();
  }

  std::string Saved() const { return store->GetString(Settings::kSaveKey).value_or("<no Save>"); }

  engine_test::TempFolder folder;
  std::string storePath = folder / "device.sqlite";
  std::shared_ptr<engine::KeyValueStore> store;
  engine::GameObjectPtr iconButton;
  engine::Image* iconImage = nullptr;
  engine::GameObjectPtr background;
  TouchScript* controller = nullptr;
};
