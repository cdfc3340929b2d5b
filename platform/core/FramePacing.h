#pragma once
// The main loop draws a frame only when its picture changed and, while nothing moves, waits for
// input or its next timer instead of running frames. What moves by itself without the engine
// seeing it (a scroll gliding to rest, a video playing) asks here for the next frame to come at
// the usual rate.
namespace engine {

class FramePacing {
 public:
  // Something drawn will change in the next frame.
  static void RequestFrame();
  // Whether the next frame was asked for since the last call; clears the request.
  static bool TakeRequest();
  // The frame rate of a moving picture, and the longest wait of a still one: a frame a second
  // still runs, for whatever is read from a clock (a countdown to the next gift).
  static constexpr double kFrameSeconds = 1.0 / 60.0;
  static constexpr double kLongestWait = 1.0;
};

}  // namespace engine
