#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/BlockGenerator.h"
#include "board/GameBlock.h"
#include "platform/core/Log.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/PolygonCollider2D.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/Resources.h"
#include "tests/board/BoardFixture.h"

using namespace engine;

namespace {

struct KindCase {
  std::string text;
  std::string path;
};

TEST(BlockKinds, TemplatePathByNameOrNumber) {
  // The numbers 0, 3 and 6 fit the order s, t, T, h, b, l, d; a number outside it, such as 9 or
  // -2, falls back to the plain block. Spaces around a letter and a leading plus sign are
  // accepted.
  const std::vector<KindCase> cases = {
      {"s", "Prefabs/Block"},    {"t", "Prefabs/Triangle"},   {"T", "Prefabs/TriangleR"},
      {"h", "Prefabs/Hexagon"},  {"b", "Prefabs/AddBall"},    {"l", "Prefabs/LineBlock"},
      {"d", "Prefabs/DestroyBlock"}, {"3", "Prefabs/Hexagon"}, {"0", "Prefabs/Block"},
      {"9", "Prefabs/Block"},    {"-2", "Prefabs/Block"},     {" t ", "Prefabs/Triangle"},
      {"+6", "Prefabs/DestroyBlock"},
  };
  for (const auto& c : cases) EXPECT_EQ(GameBlock::GetBlockType(c.text), c.path) << '"' << c.text << '"';
  // Case matters: "T" is a kind and "S" is not. A number too large for 32 bits is refused instead
  // of falling back to the block as 9 does.
  for (const char* bad : {"q", "", " ", "S", "st", "x", "1.0", "99999999999"})
    EXPECT_THROW(GameBlock::GetBlockType(bad), std::invalid_argument) << '"' << bad << '"';
}

// What every board template must carry for the factory, the balls and the board advance.
TEST(BlockTemplates, CarryTheirTagsScalesChildrenAndShapes) {
  struct Case {
    const char* path;
    const char* tag;
    int points;  // collider corners; 0 for a box, -1 for a circle
  };
  const std::vector<Case> cases = {
      {"Prefabs/Block", "Block", 0},         {"Prefabs/Triangle", "Block", 3},   {"Prefabs/TriangleR", "Block", 3},
      {"Prefabs/Hexagon", "Block", 6},       {"Prefabs/AddBall", "AddBall", -1}, {"Prefabs/LineBlock", "LineBlock", -1},
      {"Prefabs/DestroyBlock", "DestroyBlock", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    GameObjectPtr t = Resources::LoadTemplate(c.path);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tag, c.tag);
    // Items stand on the same grid as blocks: the line item compares row heights exactly.
    // Rows are one board step apart, so an advance moves a block exactly one row.
    EXPECT_EQ(t->localScale, (Vector3{0.51f, 0.51f, 1}));
    if (c.points == 0) {
      EXPECT_NE(t->GetComponent<BoxCollider2D>(), nullptr);
    }
    if (c.points > 0) {
      auto* polygon = t->GetComponent<PolygonCollider2D>();
      ASSERT_NE(polygon, nullptr);
      EXPECT_EQ(static_cast<int>(polygon->points.size()), c.points);
    }
    // Items are done after this branch: they carry their sprite on the root object and are not
    // held to the number and Image children checked below.
    if (c.points < 0) {
      auto* circle = t->GetComponent<CircleCollider2D>();
      ASSERT_NE(circle, nullptr);
      EXPECT_TRUE(circle->isTrigger) << "balls pass through items";
      EXPECT_NE(t->GetComponent<SpriteRenderer>(), nullptr);
      continue;
    }
    // The order of the children matters: the number is child 0 and the picture child 1, and the
    // damage tests read the number by that index.
    ASSERT_EQ(t->ChildCount(), 2);
    EXPECT_NE(t->GetChild(0)->GetComponent<TextMesh>(), nullptr);
    EXPECT_EQ(t->GetChild(1)->name, "Image");
    auto* image = t->GetChild(1)->GetComponent<SpriteRenderer>();
    ASSERT_NE(image, nullptr);
    EXPECT_GT(t->GetChild(0)->GetComponent<TextMesh>()->sortingOrder, image->sortingOrder) << "the number shows";
  }
}

TEST(BlockTemplates, TrianglesAreMirrorImages) {
  auto* left = Resources::LoadTemplate("Prefabs/Triangle")->GetComponent<PolygonCollider2D>();
  auto* right = Resources::LoadTemplate("Prefabs/TriangleR")->GetComponent<PolygonCollider2D>();
  ASSERT_TRUE(left && right);
  // The triangle sprite has its right angle at the bottom left; the outline is drawn, like the
  // picture, at 0.9 of the cell.
  EXPECT_EQ(left->points, (std::vector<Vector2>{{-0.45f, -0.45f}, {0.45f, -0.45f}, {-0.45f, 0.45f}}));
  // The corners may be listed in a different order in the two outlines, so a partner with the
  // opposite x and the same y is searched for.
  for (const Vector2& p : left->points) {
    bool mirrored = false;
    for (const Vector2& q : right->points) mirrored |= q.x == -p.x && q.y == p.y;
    EXPECT_TRUE(mirrored) << p.x << "," << p.y;
  }
  EXPECT_FALSE(Resources::LoadTemplate("Prefabs/Triangle")->GetChild(1)->GetComponent<SpriteRenderer>()->flipX);
  EXPECT_TRUE(Resources::LoadTemplate("Prefabs/TriangleR")->GetChild(1)->GetComponent<SpriteRenderer>()->flipX);
}

TEST(BlockTemplates, TheBurstIsOverBeforeItsObjectGoes) {
  GameObjectPtr t = Resources::LoadTemplate("Prefabs/Particle System");
  ASSERT_NE(t, nullptr);
  auto* burst = t->GetComponent<ParticleSystem>();
  ASSERT_NE(burst, nullptr);
  EXPECT_TRUE(burst->playOnStart);
  EXPECT_GT(burst->count, 0);
  EXPECT_LE(burst->lifetime, 0.25f) << "the block's death destroys the effect 0.25 s after it starts";
}

class BlockGeneratorTest : public BoardTest {
 protected:
  // The shared template, resized for the duration of a test.
  struct TemplateScale {
    // Must be declared before `saved`, which reads from it; both are set before the constructor
    // body overwrites the size. The destructor puts the size back even when an ASSERT leaves the
    // test early, or later tests would build from the changed template.
    GameObjectPtr original = Resources::LoadTemplate("Prefabs/Block");
    Vector3 saved = original->localScale;
    explicit TemplateScale(Vector3 s) { original->localScale = s; }
    ~TemplateScale() { original->localScale = saved; }
  };
};

// A start at -2.5 means a width of 5. Eleven blocks of 0.4 take 4.4, and the remaining 0.6 makes
// ten gaps of 0.06, so column 0 is centred at -2.5 + 0.2 = -2.3 and column 10 at 2.3. Row 0 lies
// one gap under 3.7, at 3.64; rows are one block apart without a gap, so row 2 is at 3.64 - 0.8 =
// 2.84.
TEST_F(BlockGeneratorTest, GridFillsTheWidthWithTenEqualGaps) {
  TemplateScale scale({0.4f, 0.4f, 1});
  const Vector3 start{-2.5f, 7, 3};  // only x counts
  auto c0 = BlockGenerator::CreateBlock(holder.get(), "s", 5, start, 0, 0);
  auto c10 = BlockGenerator::CreateBlock(holder.get(), "s", 5, start, 2, 10);
  EXPECT_EQ(c0->localScale, (Vector3{0.4f, 0.4f, 1})) << "no shrinking";
  EXPECT_NEAR(c0->localPosition.x, -2.3f, 1e-5f);
  EXPECT_NEAR(c0->localPosition.y, 3.64f, 1e-5f);
  EXPECT_EQ(c0->localPosition.z, 0.0f);
  EXPECT_NEAR(c10->localPosition.x, 2.3f, 1e-5f);
  EXPECT_NEAR(c10->localPosition.y, 2.84f, 1e-5f);
  EXPECT_EQ(c0->Parent(), holder.get());
}

// Where eleven blocks are wider than the screen they shrink, once when that is enough, and
// else until the eleven columns span the screen with a narrow gap: none ends off its right edge.
TEST_F(BlockGeneratorTest, GridShrinksUntilElevenColumnsSpanANarrowScreen) {
  TemplateScale scale({0.4f, 0.4f, 1});
  const struct {
    float x;      // the screen's left edge; its right edge is -x
    float block;  // the block's size, where the rule fixes it
  } cases[] = {{-2.1f, 0.375f}, {-2.0f, 0}, {-1.5f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    const Vector3 start{c.x, 0, 0};
    auto c0 = BlockGenerator::CreateBlock(holder.get(), "s", 5, start, 0, 0);
    auto c1 = BlockGenerator::CreateBlock(holder.get(), "s", 5, start, 0, 1);
    auto c10 = BlockGenerator::CreateBlock(holder.get(), "s", 5, start, 1, 10);
    const float size = c0->localScale.x;
    if (c.block > 0) {
      EXPECT_FLOAT_EQ(size, c.block) << "shrunk once";
    }
    EXPECT_LT(size, 0.4f);
    EXPECT_FLOAT_EQ(c0->localScale.y, size) << "still square";
    EXPECT_EQ(c0->localScale.z, 1.0f);
    const float gap = c1->localPosition.x - c0->localPosition.x - size;
    EXPECT_GT(gap, 0) << "blocks stand apart";
    EXPECT_LT(gap, 0.1f * size);
    EXPECT_NEAR(c0->localPosition.x - size / 2, c.x, 1e-4f) << "column 0 starts at the left edge";
    EXPECT_NEAR(c10->localPosition.x + size / 2, -c.x, 1e-4f) << "column 10 ends at the right edge";
    EXPECT_NEAR(c0->localPosition.y - c10->localPosition.y, c0->localScale.y, 1e-5f) << "a row is a block high";
  }
}

TEST_F(BlockGeneratorTest, BlocksGetTheirComponentNumberAndSprite) {
  struct Case {
    const char* type;
    int32_t health;
    const char* name;
    const char* sprite;
  };
  // The kind picks the shape and the health picks the colour: 3 is grey, 12 red, 50 yellow and 120
  // white.
  const std::vector<Case> cases = {
      {"s", 50, "Block", "yellow_cube"},     {"t", 3, "Triangle", "grey_triangle"},
      {"T", 120, "TriangleR", "white_triangle"}, {"h", 12, "Hexagon", "red_hexagon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    auto block = BlockGenerator::CreateBlock(holder.get(), c.type, c.health, Vector3{-2.8125f, 0, 0}, 1, 4);
    EXPECT_EQ(block->name, c.name);
    auto* component = block->GetComponent<GameBlock>();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->Health(), c.health);
    EXPECT_EQ(component->Type(), c.type);
    EXPECT_EQ(block->GetChild(0)->GetComponent<TextMesh>()->text, std::to_string(c.health));
    auto sprite = block->FindChild("Image")->GetComponent<SpriteRenderer>()->sprite;
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->name(), c.sprite);
  }
  EXPECT_FALSE(Log::HasErrors());
}

// A health of 40 would colour a block red; an item has to ignore it and show the sprite of its own
// template.
TEST_F(BlockGeneratorTest, ItemsGetNoComponentAndKeepTheirSprite) {
  for (const char* kind : {"b", "l", "d"}) {
    auto item = BlockGenerator::CreateBlock(holder.get(), kind, 40, Vector3{-2.8125f, 0, 0}, 0, 3);
    EXPECT_EQ(item->GetComponent<GameBlock>(), nullptr) << kind;
    auto* renderer = item->GetComponent<SpriteRenderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->sprite, nullptr);
    EXPECT_EQ(renderer->sprite->path(),
              Resources::LoadTemplate(GameBlock::GetBlockType(kind))->GetComponent<SpriteRenderer>()->sprite->path());
  }
}

// This overload takes a position instead of a grid cell. Half of the template's scale (0.51, 0.51,
// 1) is added on each axis: 1 + 0.255, -2 + 0.255 and 0 + 0.5.
TEST_F(BlockGeneratorTest, FreePlacementAddsHalfTheScale) {
  auto block = BlockGenerator::CreateBlock(background.get(), "s", 7, Vector3{1, -2, 0}, 0);
  EXPECT_NEAR(block->localPosition.x, 1.255f, 1e-6f);
  EXPECT_NEAR(block->localPosition.y, -1.745f, 1e-6f);
  EXPECT_NEAR(block->localPosition.z, 0.5f, 1e-6f);
  EXPECT_EQ(block->Parent(), background.get());
  ASSERT_NE(block->GetComponent<GameBlock>(), nullptr);
  EXPECT_EQ(block->GetComponent<GameBlock>()->Health(), 7);
}

// Both overloads must refuse the kind without leaving a stray child on the parent they were given.
TEST_F(BlockGeneratorTest, AnUnknownKindCreatesNothing) {
  EXPECT_THROW(BlockGenerator::CreateBlock(holder.get(), "x", 1, Vector3{-2.8125f, 0, 0}, 0, 0), std::invalid_argument);
  EXPECT_THROW(BlockGenerator::CreateBlock(holder.get(), "x", 1, Vector3{}, 0), std::invalid_argument);
  EXPECT_EQ(holder->ChildCount(), 0);
  EXPECT_EQ(background->ChildCount(), 0);
}

class GameBlockTest : public BoardTest {
 protected:
  GameObjectPtr Block(const std::shared_ptr<Game>& game) { return game->Blocks()->Values().front(); }
  // Bursts are added as scene roots, so the growth in roots since `rootsBefore` counts them. A
  // test has to set `rootsBefore` just before the hit it measures.
  int Effects() { return static_cast<int>(engine.GetScene().Roots().size()) - rootsBefore; }
  int rootsBefore = 0;
};

TEST_F(GameBlockTest, ASurvivingHitUpdatesNumberAndSprite) {
  auto game = Playing("s10");
  auto block = Block(game);
  block->SendMessage("TakeDamage", 1);
  EXPECT_EQ(block->GetComponent<GameBlock>()->Health(), 9);
  EXPECT_EQ(block->GetChild(0)->GetComponent<TextMesh>()->text, "9");
  EXPECT_EQ(block->FindChild("Image")->GetComponent<SpriteRenderer>()->sprite->name(), "grey_cube")
      << "red from 10 to 49, grey below";
  block->SendMessage("TakeDamage", -41);
  EXPECT_EQ(block->GetChild(0)->GetComponent<TextMesh>()->text, "50") << "negative damage heals";
  EXPECT_EQ(block->FindChild("Image")->GetComponent<SpriteRenderer>()->sprite->name(), "yellow_cube");
  EXPECT_EQ(game->Blocks()->Count(), 1);
}

TEST_F(GameBlockTest, LongNumbersAreDrawnSmallerToStayInsideTheBlock) {
  // Above three characters the size is 3 / length of the full one, and the minus sign counts:
  // "1000" gets 3/4 and "-1000" gets 3/5.
  auto game = Playing("s1000;s999;s-1000");
  std::map<std::string, float> sizes;
  for (const auto& block : game->Blocks()->Values()) {
    const auto* number = block->GetChild(0)->GetComponent<TextMesh>();
    sizes[number->text] = number->characterSize;
  }
  ASSERT_EQ(sizes.size(), 3u);
  const float full = sizes["999"];
  EXPECT_FLOAT_EQ(sizes["1000"], full * 3 / 4);
  EXPECT_FLOAT_EQ(sizes["-1000"], full * 3 / 5);
  // Worn down to three digits, the number is back to its full size.
  GameObjectPtr thousand;
  for (const auto& block : game->Blocks()->Values())
    if (block->GetComponent<GameBlock>()->Health() == 1000) thousand = block;
  thousand->SendMessage("TakeDamage", 1);
  EXPECT_EQ(thousand->GetChild(0)->GetComponent<TextMesh>()->text, "999");
  EXPECT_FLOAT_EQ(thousand->GetChild(0)->GetComponent<TextMesh>()->characterSize, full);
}

// A triangle's number fills the box that fits in its right-angled corner: one digit as large as
// a square's, longer ones as large as that box allows, every one inside the triangle.
TEST_F(GameBlockTest, TriangleNumbersAreFittedToTheTrianglesInnerBox) {
  auto game = Playing("t7;T42;t999;T12345");
  ASSERT_EQ(game->Blocks()->Count(), 4);
  for (const auto& block : game->Blocks()->Values()) {
    const auto* number = block->GetChild(0)->GetComponent<TextMesh>();
    SCOPED_TRACE(number->text);
    const Vector3 at = block->GetChild(0)->localPosition;
    const float height = number->characterSize;
    const float width = GameBlock::kDigitWidth * static_cast<float>(number->text.size()) * height;
    // The corner: left and bottom for "t", right and bottom for "T", as their colliders have it.
    const bool right = block->GetComponent<GameBlock>()->Type() == "T";
    const float fromSide = right ? 0.45f - (at.x + width / 2) : (at.x - width / 2) + 0.45f;
    const float fromBottom = (at.y - height / 2) + 0.45f;
    EXPECT_GE(fromSide, -1e-4f) << "inside the upright leg";
    EXPECT_GE(fromBottom, -1e-4f) << "inside the lower leg";
    // The corner of the box farthest from the right angle stays inside the long side.
    const float farX = right ? 0.45f - (at.x - width / 2) : (at.x + width / 2) + 0.45f;
    const float farY = (at.y + height / 2) + 0.45f;
    EXPECT_LE(farX + farY, 0.9f + 1e-4f) << "inside the long side";
    if (number->text.size() == 1) {
      EXPECT_FLOAT_EQ(height, GameBlock::kSquareNumberSize) << "as large as a square's";
    } else if (number->text.size() == 2) {
      EXPECT_GT(height, 0.34f) << "larger than the template drew it";
    }
  }
}

TEST_F(GameBlockTest, AFatalHitDuringAVolleyRemovesSpawnsAndRaisesTheMultiplierOnce) {
  auto game = Playing("s1;s5");
  // No order of the map is assumed, so the block that one hit will kill is picked by its health.
  auto block = game->Blocks()->Values().front()->GetComponent<GameBlock>()->Health() == 1
                   ? game->Blocks()->Values().front()
                   : game->Blocks()->Values().back();
  const Vector3 where = block->Position();
  rootsBefore = static_cast<int>(engine.GetScene().Roots().size());
  // Marks a volley as under way; a first kill raises the multiplier in this state, while the next
  // test leaves it off and sees no rise.
  controller->inAction = true;
  ASSERT_EQ(TouchScript::collisions, 1);

  block->SendMessage("TakeDamage", 1);
  block->SendMessage("TakeDamage", 1);  // the same frame: the block is gone from the map already
  EXPECT_EQ(TouchScript::collisions, 2);
  EXPECT_EQ(game->Blocks()->Count(), 1);
  EXPECT_FALSE(game->Blocks()->Contains(block->GetInstanceID()));
  ASSERT_EQ(Effects(), 1) << "one burst";
  GameObjectPtr effect = engine.GetScene().Roots().back();
  EXPECT_NE(effect->GetComponent<ParticleSystem>(), nullptr);
  EXPECT_EQ(effect->Position(), where);

  // The object outlives the hit until this frame, which is why the second message above could
  // still be sent to it.
  engine.Frame(1 / 60.f);
  EXPECT_FALSE(Exists(block));
  Frames(12);  // 13/60 s
  EXPECT_TRUE(Exists(effect));
  // That makes sixteen frames since the hit, about 0.267 s, which is past the burst's 0.25 s.
  Frames(3);
  EXPECT_FALSE(Exists(effect)) << "the burst lasts 0.25 s";
}

TEST_F(GameBlockTest, AFatalHitBetweenVolleysLeavesTheMultiplier) {
  auto game = Playing("s2");
  auto block = Block(game);
  block->SendMessage("TakeDamage", 5);
  EXPECT_EQ(TouchScript::collisions, 1);
  EXPECT_TRUE(game->Blocks()->Empty());
  engine.Frame(1 / 60.f);
  EXPECT_FALSE(Exists(block));
}

TEST_F(GameBlockTest, ABlockOutsideTheMapIsNotKilledAgainExceptInSurvive) {
  for (GameTypes type : {GameTypes::Main, GameTypes::Classic, GameTypes::Survive}) {
    SCOPED_TRACE(static_cast<int>(type));
    auto game = Playing("s1", type);
    auto block = Block(game);
    controller->inAction = true;
    block->SendMessage("TakeDamage", 1);
    // Taken after the first kill, so what is counted next belongs to the second hit alone; the
    // multiplier is compared as a difference for the same reason.
    rootsBefore = static_cast<int>(engine.GetScene().Roots().size());
    const int collisions = TouchScript::collisions;
    block->SendMessage("TakeDamage", 1);
    const bool survive = type == GameTypes::Survive;
    EXPECT_EQ(Effects(), survive ? 1 : 0);
    EXPECT_EQ(TouchScript::collisions, collisions + (survive ? 1 : 0));
    engine.Frame(1 / 60.f);
    EXPECT_FALSE(Exists(block));
  }
}

// Each hit takes its block out of the map while the loop is running, so Values() has to hand out a
// list that the removals do not disturb. All eight blocks have health 1, so a skipped one would
// show as a map that is not empty.
TEST_F(GameBlockTest, ASweepOverTheMapReachesEveryBlockWhileTheyLeaveIt) {
  auto game = Playing("s1;s1;s1;s1\ns1;t1;T1;h1");
  for (const auto& block : game->Blocks()->Values()) block->SendMessage("TakeDamage", 5);
  EXPECT_TRUE(game->Blocks()->Empty());
  engine.Frame(1 / 60.f);
  EXPECT_EQ(holder->ChildCount(), 0);
}

}  // namespace
