#include "platform/app/SdlBackend.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>


#include "platform/app/LibraryMessages.h"
#include "platform/app/WindowPlacement.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Log.h"
#include "platform/core/StartupClock.h"
#include "platform/input/Input.h"
#include "platform/render/PictureLibraries.h"
#include "platform/render/Renderer.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"

namespace engine {

namespace {
// Whether SDL found a display of its own choosing: without one it falls back to drivers that show
// nothing ("offscreen", "dummy"), which only an explicit SDL_VIDEODRIVER may pick.
bool Shown() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  const std::string name = driver;
  if (name != "offscreen" && name != "dummy") return true;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return asked && std::string(asked).find(name) != std::string::npos;
}

// The name of the GL renderer behind an SDL renderer when it rasterises on the processor (Mesa's
// llvmpipe, softpipe, swrast); empty for hardware or a renderer that is not GL.
std::string SoftwareGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name).rfind("opengl", 0) != 0) return "";
  using GetString = const unsigned char* (*)(unsigned);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
  if (!name) return "";
  const std::string gl = reinterpret_cast<const char*>(name);
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (gl.find(software) != std::string::npos) return gl;
  return "";
}
// Whether a GL here could draw on a graphics device. On desktop Linux a GL without a DRM node
// (or NVIDIA's own device) is Mesa's software rasteriser: making its context would cost more
// than starting the whole software renderer, only to be given up.
bool MayHaveHardwareGl() {
#if defined(__linux__) && !defined(__ANDROID__)
  std::error_code ignored;
  for (const char* device : {"/dev/dri", "/dev/nvidia0", "/dev/nvidiactl"})
    if (std::filesystem::exists(device, ignored)) return true;
  return false;
#else
  return true;
#endif
}
}  // namespace

SdlBackend::SdlBackend() : SdlBackend(Options{}) {}

SdlBackend::SdlBackend(const Options& o) : vsync_(o.vsync), placementFile_(o.placementFile) {
  RouteLibraryMessagesToLog();
  // One finger is one touch; the mouse stays the pointer.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait PortraitUpsideDown");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
    throw std::runtime_error(std::string("SDL cannot start: ") + SDL_GetError());
  StartupClock::Mark("SDL video");
  // After SDL's own start, which loads libraries of its own: each would wait for the other.
  StartLoadingPictureLibraries();
  if (!Shown()) {
    const std::string driver = SDL_GetCurrentVideoDriver();
    SDL_Quit();
    throw std::runtime_error("No display to show the game on (SDL fell back to its \"" + driver +
                             "\" video driver, which draws nowhere). Run it on a desktop, or set DISPLAY or "
                             "WAYLAND_DISPLAY; SDL_VIDEODRIVER=dummy runs it without a window on purpose.");
  }
  window_ = SDL_CreateWindow(o.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width, o.height,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    std::string why = SDL_GetError();
    SDL_Quit();
    throw std::runtime_error("No window: " + why);
  }
  SDL_SetWindowMinimumSize(window_, 180, 320);
  PlaceWindow();
  StartupClock::Mark("window");
  Uint32 flags = SDL_RENDERER_ACCELERATED | (vsync_ ? SDL_RENDERER_PRESENTVSYNC : 0);
  // A renderer asked for by name is tried whatever the machine.
  const bool probe = MayHaveHardwareGl() || SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  sdl_ = probe ? SDL_CreateRenderer(window_, -1, flags) : nullptr;
  if (!probe) {
    Log::Info("No graphics device for a GL to draw on: drawing with SDL's software renderer");
  } else if (!sdl_) {
    Log::Info(std::string("No accelerated renderer (") + SDL_GetError() + "), drawing in software");
  } else if (std::string gl = SoftwareGl(sdl_); !gl.empty()) {
    // A GL that draws on the processor spends many cores on what SDL's own renderer does on one.
    Log::Info("The GL driver draws on the processor (" + gl + "): drawing with SDL's software renderer instead");
    SDL_DestroyRenderer(sdl_);
    sdl_ = nullptr;
  }
  if (!sdl_) {
    // The window's pixels go straight to the display, not through a texture of a second GL context.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    vsync_ = false;
  }
  if (!sdl_) {
    std::string why = SDL_GetError();
    SDL_DestroyWindow(window_);
    SDL_Quit();
    throw std::runtime_error("No renderer: " + why);
  }
  if (SDL_RendererInfo info; SDL_GetRendererInfo(sdl_, &info) == 0)
    vsync_ = vsync_ && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  StartupClock::Mark("renderer");
  renderer_ = std::make_unique<Renderer>(sdl_, SDL_GetWindowPixelFormat(window_), o.pictureCacheFile);
  StartupClock::Mark("fonts and shapes");
  wakeEvent_ = SDL_RegisterEvents(1);
  SDL_StopTextInput();
  UpdateView();
}

SdlBackend::~SdlBackend() {
  KeepPlacement();
  AudioDevice::Close();
  renderer_.reset();
  if (sdl_) SDL_DestroyRenderer(sdl_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void SdlBackend::UpdateView() {
  SDL_GetRendererOutputSize(sdl_, &outputW_, &outputH_);
  outputW_ = std::max(1, outputW_);
  outputH_ = std::max(1, outputH_);
  // The largest 9:16 rectangle in the middle of the window.
  int w = outputW_, h = outputW_ * 16 / 9;
  if (h > outputH_) {
    h = outputH_;
    w = std::max(1, outputH_ * 9 / 16);
  }
  view_ = {(outputW_ - w) / 2, (outputH_ - h) / 2, w, h};
}

Vector2 SdlBackend::FromWindowPoints(int x, int y) const {
  // Mouse positions come in window points; a high-DPI output has more pixels than points.
  int ww = 1, wh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  float px = x * static_cast<float>(outputW_) / std::max(1, ww);
  float py = y * static_cast<float>(outputH_) / std::max(1, wh);
  return {px - view_.x, static_cast<float>(view_.y + view_.h) - py};
}

Vector2 SdlBackend::FromFinger(float x, float y) const {
  // Fingers come as 0..1 of the renderer's viewport, which is the whole output here.
  float px = x * outputW_, py = y * outputH_;
  return {px - view_.x, static_cast<float>(view_.y + view_.h) - py};
}

int SdlBackend::FingerIndex(SDL_FingerID id, bool create) {
  auto it = fingers_.find(id);
  if (it != fingers_.end()) return it->second;
  if (!create) return -1;
  // The smallest number not in use, as phones number their fingers.
  int n = 0;
  for (bool taken = true; taken; ++n) {
    taken = false;
    for (auto& [k, v] : fingers_)
      if (v == n) taken = true;
    if (!taken) break;
  }
  fingers_[id] = n;
  return n;
}

void SdlBackend::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  AppEvents e;
  e.pauseChanged = paused ? 1 : 0;
  pending_.push_back(e);
}

namespace {
Uint32 RaiseEvent() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}
}  // namespace

void SdlBackend::RequestRaise() {
  SDL_Event e{};
  e.type = RaiseEvent();
  if (e.type != static_cast<Uint32>(-1)) SDL_PushEvent(&e);
}

void SdlBackend::PollEvents(InputState& input, AppEvents& events) {
  SDL_Event e;
  // The event that ended the last Wait comes first.
  bool have = held_;
  if (have) e = heldEvent_;
  held_ = false;
  // Sound waits until the first frame is shown: nothing is heard in it, and opening the device
  // takes longer than drawing it.
  if (shown_ && !audioTried_) {
    audioTried_ = true;
    AudioDevice::Open();
  }
  for (have = have || SDL_PollEvent(&e); have; have = SDL_PollEvent(&e)) {
    if (e.type == RaiseEvent()) {
      SDL_RestoreWindow(window_);
      SDL_RaiseWindow(window_);
      continue;
    }
    switch (e.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING:
        events.quit = true;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        minimised_ = true;
        SetPaused(true);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        minimised_ = false;
        SetPaused(!focused_);
        break;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESIZED:
            UpdateView();
            renderer_->Forget();
            break;
          case SDL_WINDOWEVENT_EXPOSED:
            renderer_->Forget();  // what was shown is gone: shown again, changed or not
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST: {
            focused_ = false;
            AppEvents f;
            f.focusChanged = 0;
            pending_.push_back(f);
            SetPaused(true);
            break;
          }
          case SDL_WINDOWEVENT_FOCUS_GAINED: {
            focused_ = true;
            SetPaused(minimised_);
            AppEvents f;
            f.focusChanged = 1;
            pending_.push_back(f);
            break;
          }
          case SDL_WINDOWEVENT_MINIMIZED:
            minimised_ = true;
            SetPaused(true);
            break;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
            minimised_ = false;
            SetPaused(!focused_);
            break;
        }
        break;
      case SDL_FINGERDOWN:
        input.TouchDown(FingerIndex(e.tfinger.fingerId, true), FromFinger(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_FINGERMOTION:
        if (int i = FingerIndex(e.tfinger.fingerId, false); i >= 0) input.TouchMove(i, FromFinger(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_FINGERUP:
        if (int i = FingerIndex(e.tfinger.fingerId, false); i >= 0) {
          input.TouchUp(i, FromFinger(e.tfinger.x, e.tfinger.y));
          fingers_.erase(e.tfinger.fingerId);
        }
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) input.PointerMove(FromWindowPoints(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID) {
          int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
          if (b >= 0) {
            input.PointerMove(FromWindowPoints(e.button.x, e.button.y));
            input.PointerButton(b, e.type == SDL_MOUSEBUTTONDOWN);
          }
        }
        break;
      case SDL_MOUSEWHEEL:
        if (e.wheel.which != SDL_TOUCH_MOUSEID) {
          int mx = 0, my = 0;
          SDL_GetMouseState(&mx, &my);
          // One notch scrolls about a row of a list.
          EventSystem::Wheel(FromWindowPoints(mx, my), {-e.wheel.preciseX * 80.0f, -e.wheel.preciseY * 80.0f});
        }
        break;
      case SDL_TEXTINPUT:
        EventSystem::TypeText(e.text.text);
        break;
      case SDL_KEYDOWN:
        if (HandleWindowKey(e.key.keysym)) events.quit = events.quit || quitAsked_;
        else if ((e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) && !e.key.repeat) input.BackKey();
        else HandleEditingKey(e.key.keysym);
        break;
    }
  }
  if (!pending_.empty()) {
    const AppEvents& next = pending_.front();
    events.focusChanged = next.focusChanged;
    events.pauseChanged = next.pauseChanged;
    pending_.pop_front();
  }
  // The on-screen keyboard (and IME) is up exactly while a field is being edited.
  bool wantText = InputField::Focused() != nullptr;
  if (wantText != textInput_) {
    textInput_ = wantText;
    if (wantText) SDL_StartTextInput();
    else SDL_StopTextInput();
  }
}

void SdlBackend::PlaceWindow() {
  if (placementFile_.empty()) return;
  const auto kept = ReadWindowPlacement(placementFile_);
  if (!kept) return;
  // Only where some display still shows the window's middle (a screen may have gone since).
  const SDL_Point middle{kept->x + kept->width / 2, kept->y + kept->height / 2};
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&middle, &bounds)) {
      SDL_SetWindowSize(window_, kept->width, kept->height);
      SDL_SetWindowPosition(window_, kept->x, kept->y);
      return;
    }
  }
}

void SdlBackend::KeepPlacement() {
  if (placementFile_.empty() || !window_) return;
  if (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) return;
  WindowPlacement p;
  SDL_GetWindowPosition(window_, &p.x, &p.y);
  SDL_GetWindowSize(window_, &p.width, &p.height);
  WriteWindowPlacement(placementFile_, p);
}

bool SdlBackend::HandleWindowKey(const SDL_Keysym& key) {
  const bool alt = key.mod & KMOD_ALT, ctrl = key.mod & KMOD_CTRL;
  if (key.sym == SDLK_F11 || (alt && (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER))) {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    UpdateView();
    return true;
  }
  if (ctrl && key.sym == SDLK_q) {
    quitAsked_ = true;
    return true;
  }
  return false;
}

void SdlBackend::HandleEditingKey(const SDL_Keysym& key) {
  using K = InputField::EditKey;
  const bool shift = key.mod & KMOD_SHIFT;
  if (key.mod & KMOD_CTRL) {
    switch (key.sym) {
      case SDLK_a: return EventSystem::EditKey(K::SelectAll, false);
      case SDLK_c: return EventSystem::EditKey(K::Copy, false);
      case SDLK_x: return EventSystem::EditKey(K::Cut, false);
      case SDLK_v: return EventSystem::EditKey(K::Paste, false);
    }
  }
  switch (key.sym) {
    case SDLK_BACKSPACE: return EventSystem::Backspace();
    case SDLK_DELETE: return EventSystem::EditKey(K::Delete, shift);
    case SDLK_LEFT: return EventSystem::EditKey(K::Left, shift);
    case SDLK_RIGHT: return EventSystem::EditKey(K::Right, shift);
    case SDLK_HOME: return EventSystem::EditKey(K::Home, shift);
    case SDLK_END: return EventSystem::EditKey(K::End, shift);
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return EventSystem::Submit();
  }
}

bool SdlBackend::Present(Scene& scene) {
  // Nothing is seen while minimised; the window is drawn afresh when it comes back.
  if (minimised_) {
    renderer_->Forget();
    return false;
  }
  if (!renderer_->Prepare(scene, view_.x, view_.y, view_.w, view_.h)) return false;
  StartupClock::Mark("frame laid out");
  FillBesideView(sdl_, view_, outputW_, outputH_);
  renderer_->DrawPrepared();
  StartupClock::Mark("frame drawn");
  SDL_RenderPresent(sdl_);
  StartupClock::Mark("present");
  shown_ = true;
  return true;
}

void SdlBackend::Wait(double seconds, bool untilEvent) {
  const int ms = static_cast<int>(std::ceil(seconds * 1000));
  if (ms <= 0) return;
  // Events stay queued for the next frame's PollEvents.
  if (!untilEvent) return SDL_Delay(static_cast<Uint32>(ms));
  if (!held_) held_ = SDL_WaitEventTimeout(&heldEvent_, ms) == 1;
}

void SdlBackend::Wake() {
  if (wakeEvent_ == static_cast<Uint32>(-1) || wakeEvent_ == 0) return;
  SDL_Event e{};
  e.type = wakeEvent_;
  SDL_PushEvent(&e);
}

double SdlBackend::Seconds() const {
  return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace engine
