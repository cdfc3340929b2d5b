// The SDL platform on SDL's dummy video driver: events pushed into SDL come out as input and
// application events, in the letterboxed view's pixels.
#include <cstdlib>
#include <memory>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/app/SdlBackend.h"
#include "platform/audio/AudioClip.h"
#include "platform/input/Input.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"

using namespace engine;

namespace {

class SdlBackendTest : public ::testing::Test {
 protected:
  SdlBackendTest() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SdlBackend::Options o;
    o.width = 800;  // wider than 9:16: the view is 540 wide with 130-pixel bars either side
    o.height = 960;
    o.vsync = false;
    backend = std::make_unique<SdlBackend>(o);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  AppEvents Poll() {
    AppEvents e;
    backend->PollEvents(input, e);
    input.BeginFrame();
    return e;
  }

  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  static void Mouse(Uint32 type, int x, int y, Uint32 which) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    Push(e);
  }
  static void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    Push(e);
  }
  static void Window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    Push(e);
  }

  InputState input;
  std::unique_ptr<SdlBackend> backend;
};

}  // namespace

TEST_F(SdlBackendTest, TheAudioDeviceOpensOnceTheFirstFrameIsShown) {
  Scene scene;
  EXPECT_FALSE(AudioDevice::IsOpen()) << "not before the first frame";
  Poll();
  EXPECT_FALSE(AudioDevice::IsOpen()) << "nothing shown yet";
  ASSERT_TRUE(backend->Present(scene));
  Poll();
  EXPECT_TRUE(AudioDevice::IsOpen()) << "SDL's dummy audio driver always opens";
}

TEST_F(SdlBackendTest, ViewIsTheLargest9To16RectangleInTheWindow) {
  EXPECT_EQ(backend->ScreenWidth(), 540);
  EXPECT_EQ(backend->ScreenHeight(), 960);
}

TEST_F(SdlBackendTest, MouseBecomesThePointerInViewPixelsFromTheBottomLeft) {
  Mouse(SDL_MOUSEBUTTONDOWN, 130 + 100, 960 - 200, 0);
  Poll();
  EXPECT_TRUE(input.GetMouseButtonDown(0));
  EXPECT_EQ(input.mousePosition(), (Vector2{100, 200}));
  Mouse(SDL_MOUSEBUTTONUP, 130 + 100, 960 - 200, 0);
  Poll();
  EXPECT_TRUE(input.GetMouseButtonUp(0));
}

TEST_F(SdlBackendTest, MouseEventsMadeUpFromTouchesAreDropped) {
  Mouse(SDL_MOUSEBUTTONDOWN, 300, 300, SDL_TOUCH_MOUSEID);
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.x = 300;
  move.motion.y = 300;
  move.motion.which = SDL_TOUCH_MOUSEID;
  Push(move);
  Finger(SDL_FINGERDOWN, 77, 0.5f, 0.25f);
  Poll();
  EXPECT_FALSE(input.GetMouseButton(0));
  EXPECT_EQ(input.mousePosition(), (Vector2{0, 0}));
  ASSERT_EQ(input.touchCount(), 1) << "one finger is one input";
}

TEST_F(SdlBackendTest, FingersBecomeNumberedTouchesInViewPixels) {
  Finger(SDL_FINGERDOWN, 9001, 0.5f, 0.25f);  // window centre across, a quarter down
  Finger(SDL_FINGERDOWN, 42, 130.0f / 800, 1.0f);
  Poll();
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).fingerId, 0);
  EXPECT_EQ(input.GetTouch(0).position, (Vector2{270, 720}));
  EXPECT_EQ(input.GetTouch(1).fingerId, 1);
  EXPECT_EQ(input.GetTouch(1).position, (Vector2{0, 0}));
  Finger(SDL_FINGERUP, 9001, 0.5f, 0.5f);
  Poll();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(0).position, (Vector2{270, 480}));
  Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
  Poll();
  Poll();
  ASSERT_EQ(input.touchCount(), 2);
  EXPECT_EQ(input.GetTouch(1).fingerId, 0) << "a new finger takes the lowest free number";
}

TEST_F(SdlBackendTest, FocusAndMinimiseReachTheGameOneEventPerFrameInOrder) {
  Window(SDL_WINDOWEVENT_FOCUS_LOST);
  Window(SDL_WINDOWEVENT_MINIMIZED);
  AppEvents a = Poll(), b = Poll(), c = Poll();
  EXPECT_EQ(a.focusChanged, 0);
  EXPECT_EQ(a.pauseChanged, -1);
  EXPECT_EQ(b.pauseChanged, 1);
  EXPECT_EQ(c.focusChanged, -1) << "minimised while already paused changes nothing";
  EXPECT_EQ(c.pauseChanged, -1);

  Window(SDL_WINDOWEVENT_RESTORED);
  a = Poll();
  EXPECT_EQ(a.pauseChanged, -1) << "still without focus";
  Window(SDL_WINDOWEVENT_FOCUS_GAINED);
  b = Poll();
  c = Poll();
  EXPECT_EQ(b.pauseChanged, 0) << "resumed before the focus comes back";
  EXPECT_EQ(b.focusChanged, -1);
  EXPECT_EQ(c.focusChanged, 1);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  EXPECT_TRUE(Poll().quit);
}

TEST_F(SdlBackendTest, TypingGoesToTheFocusedFieldAndTextInputFollowsTheFocus) {
  Scene scene;
  auto canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  auto o = scene.CreateObject("Name", canvas.get());
  o->AddComponent<RectTransform>();
  auto* field = o->AddComponent<InputField>();
  field->characterLimit = 4;
  field->ActivateInputField();
  Poll();
  EXPECT_TRUE(SDL_IsTextInputActive());
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "Kirill", sizeof(text.text.text));
  Push(text);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_BACKSPACE;
  Push(key);
  Poll();
  EXPECT_EQ(field->text, "Kir");
  key.key.keysym.sym = SDLK_RETURN;
  Push(key);
  Poll();
  EXPECT_FALSE(field->isFocused());
  Poll();
  EXPECT_FALSE(SDL_IsTextInputActive());
  backend->Present(scene);  // draws through the renderer without trouble
}
