#pragma once
// The shipped scene at 1080x1920 after its start-up frame, the main menu shown, with the
// player's record in a store of a temporary folder; each frame headless or drawn by the real
// renderer into an off-screen software surface, as the program draws where there is no GPU (and
// presented only when its picture changed).
#include <stdlib.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bench/PlayField.h"
#include "menus/ButtonActions.h"
#include "online/SuppliedSettings.h"
#include "platform/app/Backend.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/app/SurfaceBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/scene/Resources.h"
#include "platform/services/KeyValueStore.h"
#include "platform/social/SocialNetwork.h"
#include "progress/Settings.h"

namespace menu_bench {

inline constexpr int kWidth = 1080, kHeight = 1920;
inline constexpr float kFrame = 1.0f / 60.0f;

// The shipped scene after its start-up frame, the main menu shown: a gift panel that a first
// run opens is closed as the player would close it.
class Menu {
 public:
  explicit Menu(bool draw) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::Log::SetEcho(false);
    engine::Log::Clear();
    engine::Random::InitState(7);
    Settings::UseStore(std::make_shared<engine::KeyValueStore>(folder_.File("device.sqlite")));
    // Nothing of a benchmark reaches the player's files or a database server on this machine.
    engine::SocialNetwork::SetDataFolder(folder_.File(""));
    setenv("BALLGAME_DATABASE_URL", "http://127.0.0.1:1/", 1);
    SuppliedSettings::Forget();
    std::unique_ptr<engine::Backend> backend;
    if (draw) backend = std::make_unique<engine::SurfaceBackend>(kWidth, kHeight);
    else backend = std::make_unique<engine::HeadlessBackend>(kWidth, kHeight);
    engine = std::make_unique<engine::Engine>(std::move(backend));
    engine->LoadScene(engine::Resources::Root() / "Scenes/Main.json");
    engine->Frame(kFrame);
    if (ButtonActions::dailyGiftsPanel) ButtonActions::dailyGiftsPanel->SetActive(false);
    // Pictures and texts are made at their first drawing: those frames are start-up, not idle.
    for (int i = 0; i < 3; ++i) engine->Frame(kFrame);
    if (!ButtonActions::mainPanel || !ButtonActions::mainPanel->activeInHierarchy())
      throw std::runtime_error("the main menu is not shown after start-up");
  }
  ~Menu() {
    engine.reset();
    Settings::UseStore(nullptr);
  }
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  void Frame() { engine->Frame(kFrame); }

 private:
  play::ScratchFolder folder_;

 public:
  std::unique_ptr<engine::Engine> engine;
};

}  // namespace menu_bench
