#pragma once
// The desktop (and later phone) platform: one portrait, resizable, high-DPI window; the game
// is drawn letterboxed to 9:16 in it. Finger events become touches and mouse events the
// pointer, both in pixels of the letterboxed view with the origin at its bottom left; mouse
// events that SDL makes up from touches are dropped, so one finger is one input. Focus loss
// and minimising pause the game; text typed while an InputField has focus goes to it, with the
// editing keys. F11 or Alt+Enter toggles fullscreen, Ctrl+Q quits.
#include <deque>
#include <map>
#include <memory>
#include <string>

#include <SDL.h>

#include "platform/app/Backend.h"
#include "platform/core/Math.h"

namespace engine {

class Renderer;

class SdlBackend : public Backend {
 public:
  struct Options {
    int width = 540, height = 960;  // window size in screen points
    const char* title = "Ball Game";
    bool vsync = true;
    // Where the window's place and size are kept from one run to the next; empty: not kept.
    std::string placementFile;
    // Where the first frame's pictures are kept for the next start; empty: not kept.
    std::string pictureCacheFile;
  };
  // Throws std::runtime_error when no window can be made.
  SdlBackend();
  explicit SdlBackend(const Options& options);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  int ScreenWidth() const override { return view_.w; }
  int ScreenHeight() const override { return view_.h; }
  void PollEvents(InputState& input, AppEvents& events) override;
  bool Present(Scene& scene) override;
  double Seconds() const override;
  void Wait(double seconds, bool untilEvent) override;
  void Wake() override;

  SDL_Window* window() const { return window_; }
  // Asks the window to come to the front at the next PollEvents; safe from any thread (another
  // copy of the game asks so through a signal).
  static void RequestRaise();

 private:
  void UpdateView();
  Vector2 FromWindowPoints(int x, int y) const;
  Vector2 FromFinger(float x, float y) const;
  int FingerIndex(SDL_FingerID id, bool create);
  void SetPaused(bool paused);
  // Fullscreen and quit; true when the key was one of them.
  bool HandleWindowKey(const SDL_Keysym& key);
  void HandleEditingKey(const SDL_Keysym& key);
  void PlaceWindow();
  void KeepPlacement();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
  SDL_Rect view_{0, 0, 1, 1};  // the letterboxed 9:16 view, in output pixels
  int outputW_ = 1, outputH_ = 1;
  std::map<SDL_FingerID, int> fingers_;
  bool textInput_ = false;
  bool focused_ = true, minimised_ = false, paused_ = false;
  // Application events wait here and leave one per frame, in order: the game hears the pause
  // of a minimise before the focus of the restore, as its music logic expects.
  std::deque<AppEvents> pending_;
  bool vsync_ = true;
  Uint32 wakeEvent_ = 0;
  SDL_Event heldEvent_{};  // taken from the queue by Wait, handled by the next PollEvents
  bool held_ = false;
  bool shown_ = false, audioTried_ = false;  // a frame has been presented; the audio device was tried
  bool quitAsked_ = false;
  std::string placementFile_;
};

}  // namespace engine
