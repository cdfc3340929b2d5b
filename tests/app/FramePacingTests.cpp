// The real-time loop on the shipped scene, drawn into an off-screen surface with a clock that the
// loop's waits move on: a picture that stands still is not presented again and the loop waits,
// and every kind of change is presented in the frame it happens.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include <SDL.h>

#include "platform/app/SurfaceBackend.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Scene.h"
#include "platform/ui/ScrollRect.h"
#include "tests/gameplay/PlayFieldFixture.h"

namespace {
constexpr int kWidth = 540, kHeight = 960;  // half the reference size

// Starts a routine that hides the main menu after `delay` seconds of game time.
class LateChange : public engine::Behaviour<LateChange> {
 public:
  void Begin(float delay) { StartRoutine("Hide", Hide(delay)); }
  engine::Routine Hide(float delay) {
    co_await engine::WaitForSeconds{delay};
    ButtonActions::mainPanel->SetActive(false);
  }
};
}  // namespace

class FramePacingTest : public PlayFieldTest {
 protected:
  FramePacingTest() : PlayFieldTest(std::make_unique<engine::SurfaceBackend>(kWidth, kHeight)) {
    surface = static_cast<engine::SurfaceBackend*>(&engine.GetBackend());
    RunFor(1);  // start-up: the pictures of the first screen, the gift panel closing
  }

  struct Run {
    int ticks = 0, presented = 0;
  };
  // The loop for `seconds` of its clock.
  Run RunFor(double seconds) {
    Run run;
    const int before = surface->Presented();
    for (const double end = surface->Seconds() + seconds; surface->Seconds() < end - 1e-9; ++run.ticks) engine.Tick();
    run.presented = surface->Presented() - before;
    return run;
  }
  bool TickPresents() {
    const int before = surface->Presented();
    engine.Tick();
    return surface->Presented() == before + 1;
  }
  std::vector<unsigned char> Pixels() const {
    const SDL_Surface* s = surface->surface();
    const auto* p = static_cast<const unsigned char*>(s->pixels);
    return {p, p + static_cast<size_t>(s->pitch) * s->h};
  }

  engine::SurfaceBackend* surface = nullptr;
};

TEST_F(FramePacingTest, AMenuAtRestPresentsNothingAndTheLoopWaitsWithGameTimeExact) {
  ASSERT_TRUE(ButtonActions::mainPanel->activeInHierarchy());
  const double gameStart = engine::Time::preciseTime();
  const Run idle = RunFor(2);
  EXPECT_EQ(idle.presented, 0);
  EXPECT_LE(idle.ticks, 4) << "frames while nothing changes: one a second";
  EXPECT_NEAR(engine::Time::preciseTime() - gameStart, 2, 0.02) << "the waits count in full";
}

TEST_F(FramePacingTest, ARoutineIsWokenForAtItsTimeAndPresented) {
  // Started in a frame, as work handed over from another thread starts it.
  auto holder = engine::GameObject::Create("Late");
  auto* late = holder->AddComponent<LateChange>();
  engine.Queue().Post([late] { late->Begin(0.7f); });
  engine.Tick();
  const double start = engine::Time::preciseTime();
  int ticks = 0;
  while (ButtonActions::mainPanel->activeSelf() && ticks < 100) {
    const int before = surface->Presented();
    engine.Tick();
    ++ticks;
    if (ButtonActions::mainPanel->activeSelf()) {
      EXPECT_EQ(surface->Presented(), before) << "nothing changed yet";
    } else {
      EXPECT_EQ(surface->Presented(), before + 1) << "the change is presented in its frame";
    }
  }
  EXPECT_NEAR(engine::Time::preciseTime() - start, 0.7, 1.0 / 60) << "woken when the routine was due";
  EXPECT_LE(ticks, 3) << "the loop waited for it";
}

TEST_F(FramePacingTest, EveryFramePresentedInAVolleyIsTheFrameDrawnAfresh) {
  // The frames start from a layer of the calls they share with the last one (the backdrop, the
  // board between hits): each must be exactly what a renderer drawing from nothing draws. Steady
  // pictures drawn from their copies round a channel a level or two apart from SDL's own tinted
  // drawing, up to four in the few pixels where three of them overlap (the boosters' buttons); a
  // stale copy, or one out of place, would be tens of levels off.
  for (const bool copies : {false, true}) {
    SCOPED_TRACE(copies ? "with steady copies" : "without steady copies");
    surface->renderer().UseSteadyCopies(copies);
    SDL_Surface* fresh = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, surface->surface()->format->format);
    SDL_Renderer* target = SDL_CreateSoftwareRenderer(fresh);
    ASSERT_NE(target, nullptr);
    {
      engine::Renderer reference(target);
      reference.UseSteadyCopies(false);
      SetBalls(6);
      StartLevel(1, ";;;;;s4\n;;;;;s3");
      FireUp();
      int compared = 0, apart = 0;
      const int fromLayerBefore = surface->renderer().counters().fromLayer;
      for (int frame = 0; frame < 240 && (controller->VolleyInPlay() || frame < 10); ++frame) {
        const int before = surface->Presented();
        engine.Frame(kFrame);
        if (surface->Presented() == before) continue;
        reference.Forget();
        SDL_SetRenderDrawColor(target, 0, 0, 0, 255);
        SDL_RenderClear(target);
        reference.Draw(engine.GetScene(), 0, 0, kWidth, kHeight);
        SDL_RenderPresent(target);
        ++compared;
        if (!copies) {
          ASSERT_EQ(std::memcmp(fresh->pixels, surface->surface()->pixels, static_cast<size_t>(fresh->pitch) * kHeight), 0)
              << "frame " << frame;
          continue;
        }
        // The target's alpha is never shown: its colours are compared.
        const auto* a = static_cast<const Uint32*>(fresh->pixels);
        const auto* b = static_cast<const Uint32*>(surface->surface()->pixels);
        for (size_t i = 0; i < static_cast<size_t>(fresh->pitch / 4) * kHeight; ++i) {
          if (a[i] == b[i]) continue;
          Uint8 ca[3], cb[3];
          SDL_GetRGB(a[i], fresh->format, &ca[0], &ca[1], &ca[2]);
          SDL_GetRGB(b[i], fresh->format, &cb[0], &cb[1], &cb[2]);
          for (int k = 0; k < 3; ++k) apart = std::max(apart, std::abs(ca[k] - cb[k]));
        }
        ASSERT_LE(apart, 4) << "frame " << frame;
      }
      EXPECT_GT(compared, 30);
      EXPECT_GT(surface->renderer().counters().fromLayer - fromLayerBefore, compared / 2) << "most frames began with the layer";
    }
    SDL_DestroyRenderer(target);
    SDL_FreeSurface(fresh);
  }
}

// What a change may reach.
struct Stand {
  engine::Engine& engine;
  engine::SurfaceBackend& surface;
  ButtonActions& menu;
  // A point of the 1080x1920 reference screen, counted from its top left.
  static engine::Vector2 At(float x, float y) { return {x / 2, kHeight - y / 2}; }
};

struct Change {
  const char* name;
  std::function<void(Stand&)> make;
  bool movesOnItsOwn;  // frames go on being presented after it, until it comes to rest
};
void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class FramePacingChangeTest : public FramePacingTest, public ::testing::WithParamInterface<Change> {};

TEST_P(FramePacingChangeTest, IsPresentedInTheNextFrame) {
  const Change& change = GetParam();
  ASSERT_EQ(RunFor(1).presented, 0) << "at rest before the change";
  const std::vector<unsigned char> before = Pixels();
  Stand stand{engine, *surface, *engine.GetScene().FindPath("BallGame")->GetComponent<ButtonActions>()};
  change.make(stand);
  EXPECT_TRUE(TickPresents());
  EXPECT_NE(Pixels(), before) << "the presented frame shows the change";
  if (change.movesOnItsOwn) {
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(TickPresents()) << "frame " << i << " after the change";
    EXPECT_LE(RunFor(1).ticks, 61) << "at the usual rate";
    RunFor(3);
    EXPECT_EQ(RunFor(2).presented, 0) << "at rest again";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FramePacingChangeTest,
    ::testing::Values(
        Change{"SceneRevision",  // work handed over from another thread changes the hierarchy
               [](Stand& t) { t.engine.Queue().Post([] { ButtonActions::mainPanel->SetActive(false); }); },
               false},
        Change{"Input",  // a finger on the settings button tints it
               [](Stand& t) { t.engine.Input().TouchDown(0, Stand::At(932, 1759)); }, false},
        Change{"WindowResize", [](Stand& t) { t.surface.Resize(450, 800); }, false},
        Change{"ThemeSwitch",
               [](Stand& t) {
                 t.engine.Queue().Post([&t] { t.menu.ChangeStyle(); });
               },
               false},
        Change{"Particles",  // a burst, as a broken block gives
               [](Stand& t) {
                 t.engine.Queue().Post([] {
                   ButtonActions::mainPanel->SetActive(false);
                   auto burst = engine::Resources::LoadTemplate("Prefabs/Particle System");
                   engine::Instantiate(burst, nullptr)->localPosition = {0, 0, 0};
                 });
               },
               true},
        Change{"Animation",  // the level grid flung: it glides on after the finger has left
               [](Stand& t) {
                 auto& input = t.engine.Input();
                 input.TouchDown(0, Stand::At(540, 1200));
                 t.engine.Tick();
                 for (int y = 1150; y >= 900; y -= 50) {
                   input.TouchMove(0, Stand::At(540, static_cast<float>(y)));
                   t.engine.Tick();
                 }
                 input.TouchUp(0, Stand::At(540, 900));
               },
               true}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });
