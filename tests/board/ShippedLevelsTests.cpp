/*
 * Checks the level texts in the game's resources, first by loading each one onto a board and then
 * by comparing it with its drawing. The first test wants a load without any log entry, a positive
 * maxPoint and gapless numbering. The second reads the drawings into a map by level number and
 * compares kinds cell by cell; health values are left out of that comparison.
 */
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "board/LevelText.h"
#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "tests/board/BoardFixture.h"

using namespace engine;

namespace {

class ShippedLevelsTest : public BoardTest {};

TEST_F(ShippedLevelsTest, EveryLevelLoadsCleanlyOntoTheBoard) {
  const auto levels = Resources::LoadAllTexts("Levels");
  ASSERT_GE(levels.size(), 40u);
  std::set<int> numbers;
  for (const auto& level : levels) {
    SCOPED_TRACE("Levels/" + level.name);
    // The health parser doubles as a number reader: a name that is not a number gives 0 and fails
    // the next check.
    const int number = LevelText::ParseHealth(level.name);
    ASSERT_GE(number, 1) << "levels are named by their number";
    numbers.insert(number);

    Log::Clear();
    auto game = std::make_shared<Game>(GameTypes::Main, number, level.text, false);
    ASSERT_TRUE(game->LoadLevelFromFile(';'));
    for (const auto& e : Log::Entries()) ADD_FAILURE() << "logged: " << e.text;
    EXPECT_GE(game->Blocks()->Count(), 1);
    EXPECT_GT(game->MaxPoint(), 0);
    // Every object on the board belongs to the game; columns beyond 10 would stand off screen.
    EXPECT_EQ(holder->ChildCount(), game->Blocks()->Count() + static_cast<int>(game->Items()->size()));
    for (const auto& row : LevelText::Split(level.text, '\n')) {
      const auto cells = LevelText::Split(row, ';');
      for (size_t c = 11; c < cells.size(); ++c) EXPECT_FALSE(LevelText::IsFilled(cells[c])) << "column " << c;
    }
    // Loops over a copy, as destroying a child changes the holder's list. Left in place, these
    // objects would be counted with the next level's.
    for (const auto& child : std::vector<GameObjectPtr>(holder->Children())) Scene::Current()->DestroyImmediate(child);
  }
  // For distinct numbers starting at 1, the largest equals the count only if none is left out: 1,
  // 2, 4 are three numbers but end at 4.
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), static_cast<int>(numbers.size())) << "numbered 1 upwards without a gap";
}

// The levels are drawn in scripts/levels/shapes.txt and their numbers chosen by its tuner: a
// text edited by hand, or a picture changed without tuning it again, shows here.
TEST(ShippedLevelPictures, EveryLevelHasTheBlocksAndItemsOfItsPicture) {
  const auto shapes = Resources::Root().parent_path() / "scripts/levels/shapes.txt";
  std::ifstream in(shapes);
  ASSERT_TRUE(in) << shapes;
  std::map<int, std::vector<std::string>> pictures;
  // Points into the map. std::map keeps its elements in place when others are added, so the
  // pointer stays valid.
  std::vector<std::string>* current = nullptr;
  const std::regex head(R"(^== (\d+) \d+ .+$)");
  // Lines before the first heading are ignored and blank ones skipped, so an empty row has to be
  // drawn with dots.
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, head))
      current = &pictures[std::stoi(m[1])];
    else if (current && !line.empty())
      current->push_back(line);
  }
  // Several signs can stand for one kind, and 0 means an empty cell. A sign not listed here makes
  // at() throw, which fails the test.
  const std::map<char, char> kindOf = {{'#', 's'}, {'@', 's'}, {':', 's'}, {'T', 'T'}, {'t', 't'}, {'h', 'h'},
                                       {'H', 'h'}, {'b', 'b'}, {'l', 'l'}, {'d', 'd'}, {'.', 0}};
  std::set<int> shipped;
  for (const auto& level : Resources::LoadAllTexts("Levels")) {
    const int number = LevelText::ParseHealth(level.name);
    shipped.insert(number);
    SCOPED_TRACE("Levels/" + level.name);
    // Comes before operator[], which would add an empty picture for an unknown number.
    ASSERT_EQ(pictures.count(number), 1u) << "no picture";
    const auto& picture = pictures[number];
    const auto rows = LevelText::Split(level.text, '\n');
    ASSERT_EQ(rows.size(), picture.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      const auto cells = LevelText::Split(rows[r], ';');
      // Runs to the longer of the two rows. What is missing on either side counts as empty, so
      // trailing dots or semicolons make no difference.
      for (size_t c = 0; c < std::max(cells.size(), picture[r].size()); ++c) {
        const char drawn = c < picture[r].size() ? kindOf.at(picture[r][c]) : 0;
        const char built = c < cells.size() && LevelText::IsFilled(cells[c]) ? cells[c].front() : 0;
        EXPECT_EQ(built, drawn) << "row " << r << ", column " << c;
      }
    }
  }
  for (const auto& [number, picture] : pictures) EXPECT_TRUE(shipped.count(number)) << "level " << number << " is drawn but not shipped";
}

}  // namespace
