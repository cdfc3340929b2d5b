#include "platform/core/Screen.h"
#include "tests/support/HeadlessEngine.h"

using namespace engine;

class CameraTest : public HeadlessEngineTest {};

TEST_F(CameraTest, ScreenCornersMapToTheVisibleWorldRectangle) {
  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  const float halfWidth = 5.0f * 1080 / 1920;
  struct Case {
    Vector3 screen;
    Vector3 world;
  };
  const Case cases[] = {
      {{0, 0, 0}, {-halfWidth, -5, -10}},
      {{1080, 0, 0}, {halfWidth, -5, -10}},
      {{0, 1920, 0}, {-halfWidth, 5, -10}},
      {{1080, 1920, 10}, {halfWidth, 5, 0}},
      {{540, 960, 0}, {0, 0, -10}},
  };
  for (const auto& c : cases) {
    Vector3 w = cam->ScreenToWorldPoint(c.screen);
    EXPECT_NEAR(w.x, c.world.x, 1e-5f);
    EXPECT_NEAR(w.y, c.world.y, 1e-5f);
    EXPECT_NEAR(w.z, c.world.z, 1e-5f);
    Vector3 back = cam->WorldToScreenPoint(w);
    EXPECT_NEAR(back.x, c.screen.x, 1e-2f);
    EXPECT_NEAR(back.y, c.screen.y, 1e-2f);
  }
}

TEST_F(CameraTest, CameraFollowsItsObject) {
  camera->localPosition = {1, 2, -10};
  Vector3 w = Camera::main()->ScreenToWorldPoint({540, 960, 0});
  EXPECT_NEAR(w.x, 1, 1e-5f);
  EXPECT_NEAR(w.y, 2, 1e-5f);
}
