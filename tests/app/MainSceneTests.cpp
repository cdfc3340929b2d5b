#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "gameplay/TouchScript.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/services/KeyValueStore.h"
#include "platform/social/SocialNetwork.h"
#include "progress/Settings.h"
#include "tests/platform/ServicesTempFolder.h"

using namespace engine;

// The shipped scene must load and run with every component type known and no error logged.
TEST(MainSceneTest, LoadsAndRunsWithoutErrors) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Log::SetEcho(false);
  Log::Clear();
  // Start-up saves the record: never into the player's own store.
  engine_test::TempFolder folder;
  Settings::UseStore(std::make_shared<KeyValueStore>(folder / "device.sqlite"));
  SocialNetwork::SetDataFolder(folder.Path().string());
  Engine engine(std::make_unique<HeadlessBackend>(1080, 1920));
  ASSERT_NO_THROW(engine.LoadScene(Resources::Root() / "Scenes/Main.json"));
  for (int i = 0; i < 120; ++i) engine.Frame(1 / 60.f);
  for (const auto& e : Log::Entries()) EXPECT_NE(e.level, Log::Level::Error) << e.text;

  // The play field is closed behind the menu; its controller is the registered one.
  GameObject* background = engine.GetScene().FindPath("GameArea/Background");
  ASSERT_NE(background, nullptr);
  EXPECT_NE(background->GetComponent<TouchScript>(), nullptr);
  EXPECT_EQ(Settings::GetTouchScript(), background->GetComponent<TouchScript>());
  auto icon = GameObject::Find("IconButton");
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(icon->GetComponent<Image>(), nullptr);

  // Every control that closes something is a thumb's size (132 reference pixels of the 1080-wide
  // canvas), shown or not.
  int closers = 0;
  std::function<void(const GameObject&)> visit = [&](const GameObject& object) {
    if (object.name.find("Close") != std::string::npos && object.GetComponent<engine::Button>()) {
      ++closers;
      const engine::Rect rect = object.GetComponent<engine::RectTransform>()->rect();
      EXPECT_GE(std::min(rect.width, rect.height), 132.f) << object.Path();
    }
    for (const auto& child : object.Children()) visit(*child);
  };
  for (const auto& root : engine.GetScene().Roots()) visit(*root);
  EXPECT_GE(closers, 7) << "the panels' close buttons and the native ad's";
  Settings::UseStore(nullptr);
  SocialNetwork::SetDataFolder("");
}
