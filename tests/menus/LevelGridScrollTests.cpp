/*
 * Checks both ends of the menu's level grid by comparing screen rectangles: unscrolled, the first
 * button must sit at the top of the view, and scrolled to its end, the last one must clear the
 * advert card.
 */
#include <gtest/gtest.h>

#include "menus/ButtonCreator.h"
#include "platform/ui/ScrollRect.h"
#include "tests/gameplay/PlayFieldFixture.h"

namespace {

// The shipped menu at 1080x1920, however many levels ship.
using LevelGridScrollTest = PlayFieldTest;

TEST_F(LevelGridScrollTest, TheLastLevelScrollsClearOfTheAdvertCardAndTheFirstStaysOnTop) {
  engine::GameObject* view = engine.GetScene().FindPath("BallGame/MainMenuPanel/Main");
  engine::GameObject* card = engine.GetScene().FindPath("BallGame/MainMenuPanel/Main/NativeAdPanel");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(card, nullptr);
  // With two buttons at least, front and back are different ones.
  ASSERT_GE(ButtonCreator::levelButtons.size(), 2u);
  const engine::Rect area = ScreenRectOfControl(*view);
  const engine::Rect first = ScreenRectOfControl(*ButtonCreator::levelButtons.front());
  EXPECT_LE(first.yMax(), area.yMax()) << "the first row starts inside the view";
  // y grows upwards: with a view top of 1500, the button's top edge must lie above 1380 and no
  // higher than 1500.
  EXPECT_GT(first.yMax(), area.yMax() - 120) << "and at its top";

  view->GetComponent<engine::ScrollRect>()->SetNormalizedPosition({0, 0});  // the end of the grid
  const engine::Rect last = ScreenRectOfControl(*ButtonCreator::levelButtons.back());
  const engine::Rect cardRect = ScreenRectOfControl(*card);
  EXPECT_GE(last.yMin(), cardRect.yMax()) << "level " << ButtonCreator::levelButtons.size() << " is above the card";
  EXPECT_LE(last.yMax(), area.yMax()) << "and inside the view";
}

}  // namespace
