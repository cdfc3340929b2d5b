#include <gtest/gtest.h>

#include <utility>

#include "menus/ButtonCreator.h"
#include "platform/ui/ScrollRect.h"
#include "tests/support/LaidOut.h"
#include "tests/gameplay/PlayFieldFixture.h"

namespace {

// The shipped menu in a window of the given shape, however many levels ship.
struct ShippedMenu : PlayFieldTest {
  void TestBody() override {}
  using PlayFieldTest::engine;
  using PlayFieldTest::Errors;
  // Laid out on this window's surface.
  engine::Rect On(const engine::GameObject& object, std::pair<int, int> size) {
    auto rect = engine_test::LaidOutRect(engine.GetScene(), &object, size.first, size.second);
    EXPECT_TRUE(rect) << object.Path();
    return rect.value_or(engine::Rect{});
  }
};

// The grid's view ends above the advert card, so that no level button is ever under it, and its
// end scrolls into that view: in a phone's window, a tall one and a wide one.
TEST(LevelGridScrollTest, NoLevelButtonIsEverUnderTheAdvertCard) {
  for (const auto& size : {std::pair{1080, 1920}, std::pair{1080, 2400}, std::pair{1440, 1920}}) {
    SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
    PlayFieldTest::screenSize = size;
    ShippedMenu menu;
    PlayFieldTest::screenSize = {1080, 1920};
    engine::GameObject* view = menu.engine.GetScene().FindPath("BallGame/MainMenuPanel/Main/Grid");
    engine::GameObject* card = menu.engine.GetScene().FindPath("BallGame/MainMenuPanel/Main/NativeAdPanel");
    ASSERT_NE(view, nullptr);
    ASSERT_NE(card, nullptr);
    ASSERT_GE(ButtonCreator::levelButtons.size(), 2u);
    const engine::Rect area = menu.On(*view, size);
    const engine::Rect cardRect = menu.On(*card, size);
    EXPECT_GE(area.yMin(), cardRect.yMax()) << "what the grid shows ends above the card";

    const engine::Rect first = menu.On(*ButtonCreator::levelButtons.front(), size);
    EXPECT_LE(first.yMax(), area.yMax()) << "the first row starts inside the view";
    EXPECT_GE(first.yMin(), area.yMin());

    view->GetComponent<engine::ScrollRect>()->SetNormalizedPosition({0, 0});  // the end of the grid
    const engine::Rect last = menu.On(*ButtonCreator::levelButtons.back(), size);
    EXPECT_GE(last.yMin(), area.yMin()) << "level " << ButtonCreator::levelButtons.size() << " scrolls into view";
    EXPECT_LE(last.yMax(), area.yMax());
    EXPECT_EQ(menu.Errors(), std::vector<std::string>{});
  }
}

}  // namespace
