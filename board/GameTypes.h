#pragma once
#include <cstdint>

// The mode of a game; stored as its integer value.
enum class GameTypes : int32_t {
  Main = 0,
  OnehBalls = 1,
  Survive = 2,
  Gravity = 3,
  Classic = 4,
};
