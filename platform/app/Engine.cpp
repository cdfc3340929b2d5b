#include "platform/app/Engine.h"

#include <algorithm>

#include "platform/core/Screen.h"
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
}

Engine::~Engine() {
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
  backend_->Present(*scene_);
  ApplyAppEvents(events);
}

void Engine::ApplyAppEvents(const AppEvents& events) {
  if (events.focusChanged >= 0) SetFocus(events.focusChanged == 1);
  if (events.pauseChanged >= 0) SetPaused(events.pauseChanged == 1);
  if (events.quit) Quit();
}

int Engine::Run() {
  double last = backend_->Seconds();
  while (!quit_) {
    double now = backend_->Seconds();
    // While paused the clock does not run, so nothing jumps on resume.
    Frame(paused_ ? 0.0f : static_cast<float>(std::min(now - last, 0.1)));
    last = now;
  }
  return 0;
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
