// The menus of the shipped scene at 1080x1920, after start-up (its first frame, which runs the
// menu's start-up steps), with the player's record in a store of a temporary folder:
//   BM_MenuIdleFrame  one frame with the main menu shown and nothing touched
//   BM_MenuDragFrame  one frame while a finger drags the level grid up and down
//   BM_MenuLayout     the UI layout alone, as a frame asks for it: /cached:0 laid out afresh
//                     (what every drawn frame did before the layout was kept), /cached:1 the
//                     kept layout with its check for changes
// The frames are /draw:0 headless (nothing drawn) or /draw:1 drawn by the real renderer into an
// off-screen 1080x1920 software surface, as the program draws where there is no GPU.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench/PlayField.h"
#include "menus/ButtonActions.h"
#include "platform/app/Backend.h"
#include "platform/app/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/input/Input.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Resources.h"
#include "online/SuppliedSettings.h"
#include "platform/services/KeyValueStore.h"
#include "platform/social/SocialNetwork.h"
#include "platform/ui/UiLayout.h"
#include "progress/Settings.h"

namespace {

constexpr int kWidth = 1080, kHeight = 1920;
constexpr float kFrame = 1.0f / 60.0f;

// The headless backend, drawing each frame into a software surface when asked to.
class SurfaceBackend : public engine::Backend {
 public:
  explicit SurfaceBackend(bool draw) {
    if (!draw) return;
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
    target_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    if (!target_) throw std::runtime_error(std::string("no software renderer: ") + SDL_GetError());
    renderer_ = std::make_unique<engine::Renderer>(target_);
  }
  ~SurfaceBackend() override {
    renderer_.reset();
    if (target_) SDL_DestroyRenderer(target_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  int ScreenWidth() const override { return kWidth; }
  int ScreenHeight() const override { return kHeight; }
  void PollEvents(engine::InputState&, engine::AppEvents&) override {}
  void Present(engine::Scene& scene) override {
    if (!renderer_) return;
    renderer_->Draw(scene);
    SDL_RenderPresent(target_);
  }
  double Seconds() const override { return 0; }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* target_ = nullptr;
  std::unique_ptr<engine::Renderer> renderer_;
};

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
    engine = std::make_unique<engine::Engine>(std::make_unique<SurfaceBackend>(draw));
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

// How many layouts the frames built, per frame.
class BuildsPerFrame {
 public:
  BuildsPerFrame() : start_(engine::UiLayout::BuildCount()) {}
  void Report(benchmark::State& state) const {
    state.counters["layouts_per_frame"] =
        static_cast<double>(engine::UiLayout::BuildCount() - start_) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  }

 private:
  uint64_t start_;
};

void BM_MenuIdleFrame(benchmark::State& state) {
  Menu menu(state.range(0) == 1);
  BuildsPerFrame builds;
  for (auto _ : state) menu.Frame();
  builds.Report(state);
  if (engine::Log::HasErrors()) state.SetLabel("errors were logged");
}
BENCHMARK(BM_MenuIdleFrame)->ArgName("draw")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The level grid fills the middle of the main menu (y 260 to 1620 of the 1920): the finger goes
// down in it and moves 10 pixels a frame, 400 up and 400 down, for as long as the run lasts.
void BM_MenuDragFrame(benchmark::State& state) {
  Menu menu(state.range(0) == 1);
  engine::InputState& input = menu.engine->Input();
  const float x = kWidth / 2.0f, low = 800, high = 1200;
  float y = low, step = 10;
  input.TouchDown(0, {x, y});
  menu.Frame();
  BuildsPerFrame builds;
  for (auto _ : state) {
    y += step;
    if (y >= high || y <= low) step = -step;
    input.TouchMove(0, {x, y});
    menu.Frame();
  }
  builds.Report(state);
  input.TouchUp(0, {x, y});
  menu.Frame();
  if (engine::Log::HasErrors()) state.SetLabel("errors were logged");
}
BENCHMARK(BM_MenuDragFrame)->ArgName("draw")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MenuLayout(benchmark::State& state) {
  Menu menu(false);
  engine::Scene& scene = menu.engine->GetScene();
  const bool cached = state.range(0) == 1;
  size_t nodes = 0;
  for (auto _ : state) {
    if (cached) {
      auto layout = engine::UiLayout::Current(scene, kWidth, kHeight);
      benchmark::DoNotOptimize(layout);
    } else {
      auto layout = engine::UiLayout::Build(scene, kWidth, kHeight);
      benchmark::DoNotOptimize(layout);
    }
  }
  for (const auto& c : *engine::UiLayout::Current(scene, kWidth, kHeight)) nodes += c.nodes.size();
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_MenuLayout)->ArgName("cached")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
