// Level texts a player or a modder has changed. Whatever the text, a load either puts exactly
// the game's blocks and items on the board, or refuses the level and leaves nothing of it
// behind. The cases are the inputs the level fuzzer has found, kept here so that the ordinary
// test run replays them.
#include <set>
#include <string>
#include <vector>

#include "board/GameBlock.h"
#include "platform/core/Log.h"
#include "platform/scene/Scene.h"
#include "tests/board/BoardFixture.h"

using namespace engine;

namespace {

class LevelTextBadInputTest : public BoardTest {
 protected:
  // The board holds the game's blocks and items and nothing else.
  void ExpectBoardIsTheGame(const Game& game, const std::string& text) {
    std::set<GameObject*> filed;
    for (const auto& block : game.Blocks()->Values()) filed.insert(block.get());
    for (const auto& item : *game.Items()) filed.insert(item.get());
    std::set<GameObject*> onBoard;
    for (const auto& child : holder->Children())
      if (Exists(child)) onBoard.insert(child.get());
    EXPECT_EQ(onBoard, filed) << text;
    EXPECT_EQ(filed.size(), static_cast<size_t>(game.Blocks()->Count()) + game.Items()->size())
        << text << ": an object filed twice";
  }
  void ClearBoard() {
    for (const auto& child : std::vector<GameObjectPtr>(holder->Children())) Scene::Current()->DestroyImmediate(child);
  }
};

struct BadInputCase {
  std::string text;
  bool loads;
  int blocks;
  int items;
  int32_t maxPoint;  // when it loads
};

TEST_F(LevelTextBadInputTest, EveryTextLeavesTheBoardAsTheGameKnowsIt) {
  const std::vector<BadInputCase> cases = {
      // A digit is read as a kind number by the factory, but no level kind is a digit: the
      // cell builds nothing at all (it used to build a block filed nowhere).
      {"2s", true, 0, 0, 0},
      {"3s4;s4", true, 1, 0, 10},
      {"5|", true, 0, 0, 0},
      {"0t;b;9l", true, 0, 1, 0},
      {"s1;7h\n1s;t2", true, 2, 0, 2 + 10},  // the digits do not advance the block counter
      // As the fuzzer first found it, grown from a shipped level; the last health is unreadable.
      {"\n\n\n;;s4;;;s4;;;s4;;\n\n;s2;;;2s;;s2;;;s2\x1b", true, 6, 0, 10 + 20 + 30 + 20 + 25 + 0},
      {"4s;-1s", false, 0, 0, 0},            // "-" names no kind
      {"6d;s3;\xC3\xA9t", false, 0, 0, 0},   // nor does the first byte of a UTF-8 letter
      {" s1", false, 0, 0, 0},
      {"s9;\ts9", false, 0, 0, 0},
  };
  auto game = std::make_shared<Game>(GameTypes::Main, 3, "s2;t2", false);
  ASSERT_TRUE(game->LoadLevelFromFile(';'));
  for (const auto& c : cases) {
    ClearBoard();
    Log::Clear();
    const int32_t before = game->MaxPoint();
    game->SetLevelText(c.text);
    ASSERT_EQ(game->LoadLevelFromFile(';'), c.loads) << c.text;
    EXPECT_EQ(game->Blocks()->Count(), c.blocks) << c.text;
    EXPECT_EQ(static_cast<int>(game->Items()->size()), c.items) << c.text;
    EXPECT_EQ(game->MaxPoint(), c.loads ? c.maxPoint : before) << c.text;
    ExpectBoardIsTheGame(*game, c.text);
    if (c.loads) {
      for (const auto& e : Log::Entries()) EXPECT_NE(e.level, Log::Level::Error) << c.text << ": " << e.text;
    }
  }
}

TEST_F(LevelTextBadInputTest, ADigitCellIsReportedAndBuildsNothing) {
  auto game = Loaded("s4;3t;b");
  EXPECT_TRUE(Log::Contains("incorrect value"));
  ASSERT_EQ(holder->ChildCount(), 2);
  EXPECT_EQ(holder->GetChild(0)->name, "Block");
  EXPECT_EQ(holder->GetChild(1)->name, "AddBall");
  EXPECT_EQ(game->MaxPoint(), 10);
}

TEST_F(LevelTextBadInputTest, NothingOfALevelWithDigitCellsOutlivesItsGame) {
  // Clearing the board at a game's end takes what the game knows of; nothing may be left for
  // the next game to trip over.
  auto game = Playing("2s;s1;4b\n1t5;b");
  controller->DeleteBlocks();
  Frames(1);
  for (const auto& child : holder->Children()) EXPECT_FALSE(Exists(child)) << child->name << " is still on the board";
}

}  // namespace
