// The window's place and size kept between runs: what is written comes back, and a file that
// holds nothing sensible brings back nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "platform/app/WindowPlacement.h"
#include "tests/platform/ServicesTempFolder.h"

using engine::WindowPlacement;

TEST(WindowPlacementTest, WhatIsKeptComesBackAndJunkDoesNot) {
  engine_test::TempFolder folder;
  const std::string file = folder / "data/window";
  EXPECT_EQ(engine::ReadWindowPlacement(file), std::nullopt) << "nothing kept yet";
  engine::WriteWindowPlacement(file, {-40, 25, 720, 1280});
  EXPECT_EQ(engine::ReadWindowPlacement(file), (WindowPlacement{-40, 25, 720, 1280}));

  struct Case {
    const char* text;
    std::optional<WindowPlacement> read;
  };
  for (const Case& c : {Case{"10 20 540 960\n", WindowPlacement{10, 20, 540, 960}}, Case{"10 20 540\n", std::nullopt},
                        Case{"a b c d", std::nullopt}, Case{"0 0 40 60", std::nullopt},
                        Case{"0 0 99999 960", std::nullopt}, Case{"-99999 0 540 960", std::nullopt}, Case{"", std::nullopt}}) {
    std::ofstream(file, std::ios::trunc) << c.text;
    EXPECT_EQ(engine::ReadWindowPlacement(file), c.read) << c.text;
  }
}
