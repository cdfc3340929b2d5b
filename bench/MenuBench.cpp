// The menus of the shipped scene at 1080x1920, after start-up (its first frame, which runs the
// menu's start-up steps), with the player's record in a store of a temporary folder:
//   BM_MenuIdleFrame  one frame with the main menu shown and nothing touched
//   BM_MenuDragFrame  one frame while a finger drags the level grid up and down
//   BM_MenuLayout     the UI layout alone, as a frame asks for it: /cached:0 laid out afresh
//                     (what every drawn frame did before the layout was kept), /cached:1 the
//                     kept layout with its check for changes
// The frames are /draw:0 headless (nothing drawn) or /draw:1 drawn by the real renderer into an
// off-screen 1080x1920 software surface, as the program draws where there is no GPU; a frame
// whose picture is the one on show is laid out but not drawn (presented_per_frame).
#include <algorithm>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/MenuScene.h"
#include "platform/input/Input.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UiLayout.h"

namespace {

using menu_bench::kFrame;
using menu_bench::kHeight;
using menu_bench::kWidth;
using menu_bench::Menu;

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
  const long presented = menu.engine->PresentedFrames();
  for (auto _ : state) menu.Frame();
  builds.Report(state);
  state.counters["presented_per_frame"] = static_cast<double>(menu.engine->PresentedFrames() - presented) /
                                          static_cast<double>(std::max<int64_t>(state.iterations(), 1));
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

// Level 1 started from the level grid and a volley fired, every frame drawn into the 1080x1920
// software surface from the release until the volley ends: /layer:1 as the game draws (frames
// start from the layer of calls they share with the last one), /layer:0 every call drawn.
void BM_VolleyDrawnFrame(benchmark::State& state) {
  const bool layers = state.range(0) == 1;
  int frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Menu menu(true);
    auto& backend = static_cast<engine::SurfaceBackend&>(menu.engine->GetBackend());
    backend.renderer().UseLayers(layers);
    engine::InputState& input = menu.engine->Input();
    auto tap = [&](float x, float y) {
      input.TouchDown(0, {x, kHeight - y});
      menu.Frame();
      input.TouchUp(0, {x, kHeight - y});
      menu.Frame();
    };
    tap(149, 446);  // level 1's button
    for (int i = 0; i < 30; ++i) menu.Frame();
    input.TouchDown(0, {540, kHeight - 900.0f});
    menu.Frame();
    input.TouchMove(0, {420, kHeight - 800.0f});
    menu.Frame();
    input.TouchUp(0, {420, kHeight - 800.0f});
    state.ResumeTiming();
    for (int i = 0; i < 240; ++i, ++frames) menu.Frame();
  }
  state.counters["per_frame"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (engine::Log::HasErrors()) state.SetLabel("errors were logged");
}
BENCHMARK(BM_VolleyDrawnFrame)->ArgName("layer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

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
