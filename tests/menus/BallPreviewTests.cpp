/*
 * Loads the menu scene and reads which sprite the store button's icon holds: on a first start,
 * after the ball is changed in the running menu, and after a start from a saved record that names
 * no ball.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/render/Sprite.h"
#include "platform/ui/Image.h"
#include "tests/menus/MenuSceneFixture.h"

// The menu shows the ball the progress gives the player, never a picture of its own.
class BallPreviewTest : public MenuSceneTest {
 protected:
  std::string Shown() {
    return At("BallGame/MainMenuPanel/Bottom/StoreButton/Icon")->GetComponent<engine::Image>()->sprite->path();
  }
};

TEST_F(BallPreviewTest, TheStoreButtonShowsTheBallThePlayerPlaysWith) {
  Load();
  EXPECT_EQ(Shown(), "Icons/png/Ellipse") << "a first run plays with the first-run ball";
  Settings::SetBall(engine::Sprite::Load("Icons/png/moon"));
  // The icon takes the new ball by the next frame, so one has to run first.
  Frames(1);
  EXPECT_EQ(Shown(), "Icons/png/moon");
}

TEST_F(BallPreviewTest, ARecordWithNoBallChosenShowsTheDefaultBall) {
  Settings::LoadProggress();
  Settings::GetProgress().userBallName.clear();
  Settings::SaveSettings();
  Settings::UseStore(store);
  Load();
  EXPECT_EQ(Shown(), "Icons/png/ball_ez");
}
