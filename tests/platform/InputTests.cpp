/*
 * Feeds touch and pointer events to an InputState and checks what the static Input queries answer.
 * The checks come after BeginFrame, which turns the events gathered since the last frame into one
 * phase for each touch.
 */
#include "platform/input/Input.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(InputTest, TouchPhasesAcrossFrames) {
  InputState input;
  input.TouchDown(1, {10, 20});
  input.BeginFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  input.BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  input.TouchMove(1, {15, 20});
  input.BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  // The delta is the way since the last frame: 15 - 10 = 5 across, 0 up.
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(5, 0));
  input.TouchUp(1, {16, 21});
  input.BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(Input::GetTouch(0).position, Vector2(16, 21));
  // An ended touch is listed for one frame, then dropped.
  input.BeginFrame();
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST(InputTest, ATapBetweenTwoFramesIsSeenDownThenUp) {
  InputState input;
  input.TouchDown(3, {1, 1});
  input.TouchUp(3, {1, 1});
  input.PointerButton(0, true);
  input.PointerButton(0, false);
  // Down and up are both waiting here; the release is held back a frame, or the game would miss
  // the tap.
  input.BeginFrame();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_FALSE(Input::GetMouseButtonUp(0));
  input.BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST(InputTest, CancelledTouchAndPointerPosition) {
  InputState input;
  input.TouchDown(1, {0, 0});
  input.BeginFrame();
  input.TouchCancel(1);
  input.PointerMove({300, 400});
  input.BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_EQ(Input::mousePosition(), Vector2(300, 400));
  input.BeginFrame();
  EXPECT_EQ(Input::touchCount(), 0);
}
