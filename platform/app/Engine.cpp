#include "platform/app/Engine.h"

#include <algorithm>
#include <limits>

#include "platform/core/FramePacing.h"
#include "platform/core/Screen.h"
#include "platform/core/StartupClock.h"
#include "platform/core/Time.h"
#include "platform/scene/SceneLoader.h"
#include "platform/ui/EventSystem.h"

namespace engine {
namespace {
Engine* current = nullptr;
}

Engine::Engine(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend)), physics_(std::make_unique<Physics2D>()), scene_(std::make_unique<Scene>()) {
  current = this;
  Time::Reset();
  Scene::SetCurrent(scene_.get());
  Screen::SetSize(backend_->ScreenWidth(), backend_->ScreenHeight());
  queue_.SetWake([b = backend_.get()] { b->Wake(); });
}

Engine::~Engine() {
  queue_.SetWake(nullptr);
  // Objects leave before the physics world that their bodies live in.
  scene_.reset();
  physics_.reset();
  if (current == this) current = nullptr;
}

Engine* Engine::Current() { return current; }

void Engine::LoadScene(const std::filesystem::path& file) { SceneLoader::LoadScene(*scene_, file); }

void Engine::Frame(float dt) {
  Time::BeginFrame(std::max(0.0f, dt));
  Screen::SetSize(backend_->ScreenWidth(), backend_->ScreenHeight());
  scene_->RunStarts();
  StartupClock::Mark("starts");
  queue_.Drain();
  AppEvents events;
  backend_->PollEvents(input_, events);
  input_.BeginFrame();
  EventSystem::Step(*scene_, input_);
  physics_->Step(Time::deltaTime());
  scene_->RunUpdates();
  scene_->RunRoutines();
  scene_->RunLateUpdates();
  scene_->RunDestructions();
  StartupClock::Mark("frame's work");
  lastPresented_ = backend_->Present(*scene_);
  if (lastPresented_ && ++presented_ == 1) StartupClock::StopMarking();
  ApplyAppEvents(events);
}

void Engine::ApplyAppEvents(const AppEvents& events) {
  if (events.focusChanged >= 0) SetFocus(events.focusChanged == 1);
  if (events.pauseChanged >= 0) SetPaused(events.pauseChanged == 1);
  if (events.quit) Quit();
}

int Engine::Run() {
  while (!quit_) Tick();
  return 0;
}

void Engine::Tick() {
  const double start = backend_->Seconds();
  if (lastTick_ < 0) lastTick_ = start;
  // A stalled frame counts as a tenth of a second at most, so nothing leaps; a wait the loop
  // chose counts in full.
  const double elapsed = std::min(start - lastTick_, std::max(0.1, plannedWait_ + 0.1));
  lastTick_ = start;
  // While paused the clock does not run, so nothing jumps on resume.
  Frame(paused_ ? 0.0f : static_cast<float>(elapsed));
  if (quit_) return;

  // The pacing request is taken every turn, whatever else moves, so it never outlives its frame.
  const bool requested = FramePacing::TakeRequest();
  const bool moving = lastPresented_ || requested || physics_->Moving() || input_.touchCount() > 0 ||
                      input_.GetMouseButton(0);
  const double next = scene_->NextDue();
  const double scale = Time::timeScale();
  double wait = FramePacing::kLongestWait;
  if (!paused_ && scale > 0 && next < std::numeric_limits<double>::infinity())
    wait = std::min(wait, std::max(0.0, (next - Time::preciseTime()) / scale));
  const double spent = backend_->Seconds() - start;
  if (moving || wait < FramePacing::kFrameSeconds) {
    // The usual rate: what is left of this frame's share, whatever arrives meanwhile.
    plannedWait_ = 0;
    backend_->Wait(std::max(0.0, FramePacing::kFrameSeconds - spent), false);
  } else {
    plannedWait_ = wait;
    backend_->Wait(std::max(0.0, wait - spent), true);
  }
}

void Engine::SetFocus(bool hasFocus) { scene_->BroadcastFocus(hasFocus); }

void Engine::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  scene_->BroadcastPause(paused);
}

void Engine::Quit() {
  if (quit_) return;
  quit_ = true;
  scene_->BroadcastQuit();
}

}  // namespace engine
