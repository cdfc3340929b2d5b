#pragma once
// The engine: one scene, its physics, input and main-thread queue, driven frame by frame.
// Frame order: starts due, work handed over from other threads, input (the UI takes its share),
// the physics step and its contacts, per-frame calls, routines due, after-frame calls,
// destructions due, drawing.
#include <filesystem>
#include <memory>

#include "platform/app/Backend.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics2D.h"
#include "platform/scene/Scene.h"
#include "platform/services/MainThreadQueue.h"

namespace engine {

class Engine {
 public:
  explicit Engine(std::unique_ptr<Backend> backend);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();

  Scene& GetScene() { return *scene_; }
  InputState& Input() { return input_; }
  Physics2D& Physics() { return *physics_; }
  MainThreadQueue& Queue() { return queue_; }
  Backend& GetBackend() { return *backend_; }

  void LoadScene(const std::filesystem::path& file);
  // One frame of `dt` seconds of real time.
  void Frame(float dt);
  // Frames in real time until the backend reports quit; returns the exit code.
  int Run();
  // One turn of Run: a frame of the real time since the last, then the wait for the next. While
  // the picture changes, or something moves by itself, frames come at the usual rate; while it
  // stands still the loop waits for input, work from other threads, or the next thing due by the
  // game's clock (a routine, a delayed destruction), so game time stays exact.
  void Tick();
  bool Quitting() const { return quit_; }
  // Frames presented since the engine started.
  long PresentedFrames() const { return presented_; }

  void SetFocus(bool hasFocus);
  void SetPaused(bool paused);
  void Quit();

 private:
  void ApplyAppEvents(const AppEvents& events);

  std::unique_ptr<Backend> backend_;
  MainThreadQueue queue_;
  InputState input_;
  std::unique_ptr<Physics2D> physics_;
  std::unique_ptr<Scene> scene_;
  bool quit_ = false;
  bool paused_ = false;
  bool lastPresented_ = false;
  long presented_ = 0;
  double lastTick_ = -1;
  double plannedWait_ = 0;
};

}  // namespace engine
