// An endless game in play when the program stops is offered again at the next start: taken up
// where it was, or ended with its score counted; a kept game that cannot be used is dropped.
#include <nlohmann/json.hpp>

#include "gameplay/EndlessGameState.h"
#include "gameplay/MoveBlock.h"
#include "online/FBIntegration.h"
#include "platform/render/TextMesh.h"
#include "tests/gameplay/PlayFieldFixture.h"

namespace {

struct Piece {
  int health;
  float x, y;
  bool operator==(const Piece&) const = default;
};

void PrintTo(const Piece& p, std::ostream* out) { *out << p.health << " at (" << p.x << ", " << p.y << ")"; }

}  // namespace

class PlayFieldResumeTest : public PlayFieldTest {
 protected:
  // The program killed where it stands (nothing more is saved), then started again on its store.
  void KillAndStartAgain() {
    for (const auto& root : std::vector<engine::GameObjectPtr>(engine.GetScene().Roots()))
      engine.GetScene().DestroyImmediate(root);
    engine::Time::SetTimeScale(1);
    engine::Random::InitState(99);  // a new run draws other numbers
    Settings::UseStore(std::make_shared<engine::KeyValueStore>(storePath));
    // The social log-in sheet that a later start asks with (one with no game to offer), answered.
    Settings::SetStoredValue(FBIntegration::kLoginAnswerKey, "declined");
    engine.LoadScene(engine::Resources::Root() / "Scenes/Main.json");
    Frames(1);
    if (ButtonActions::dailyGiftsPanel && ButtonActions::dailyGiftsPanel->activeSelf())
      ButtonActions::dailyGiftsPanel->SetActive(false);
    controller = Settings::GetTouchScript();
    area = engine.GetScene().FindPath("GameArea")->shared_from_this();
    camera = engine::Camera::main();
  }
  std::optional<std::string> Kept() const {
    return engine::KeyValueStore(storePath).GetString(EndlessGameState::kStoreKey);
  }
  engine::GameObject* Offer() { return engine.GetScene().FindPath("ResumeDialog"); }
  std::vector<std::string> OfferLines() {
    std::vector<std::string> lines;
    for (engine::Text* t : Offer()->GetComponentsInChildren<engine::Text>()) lines.push_back(t->text);
    return lines;
  }
  // Plays volleys straight up until `turn` is in play and the board is at rest.
  void PlayTo(int turn) {
    for (int volleys = 0; controller->Turn() < turn && controller->Playing(); ++volleys) {
      ASSERT_LT(volleys, 2 * turn) << "volleys do not end turns";
      FireUp();
      ASSERT_TRUE(RunUntil([&] { return !controller->VolleyInPlay() || !controller->Playing(); }, 120));
    }
    ASSERT_TRUE(controller->Playing()) << "the game ended before turn " << turn;
  }
  std::vector<Piece> Board() const {
    std::vector<Piece> out;
    for (const auto& b : BlocksOf(*controller->CurrentGame()))
      out.push_back({HealthOf(b), b->localPosition.x, b->localPosition.y});
    return out;
  }
  // The blocks of the top row: in Classic, the row the last turn's end made.
  std::vector<Piece> TopRow() const {
    std::vector<Piece> row = Board();
    if (!row.empty()) std::erase_if(row, [top = row.front().y](const Piece& p) { return p.y != top; });
    return row;
  }
  std::string BallCount() { return Named("GameArea/Ball/Count")->GetComponent<engine::TextMesh>()->text; }
};

TEST_F(PlayFieldResumeTest, AClassicGameKilledMidVolleyIsOfferedAndPlaysOnAsItWouldHave) {
  SetBalls(4);
  StartMode(GameTypes::Classic);
  PlayTo(3);
  const std::vector<Piece> board = Board();
  const int score = TouchScript::record;
  const engine::Vector3 launcher = TouchScript::startBall->localPosition;
  const std::optional<std::string> turnThree = Kept();
  ASSERT_TRUE(turnThree);

  // How turn 3 would have gone on: the row its end makes.
  PlayTo(4);
  const std::vector<Piece> nextRow = TopRow();
  // Killed in the middle of turn 3's volley: what was kept at its start is what the store holds.
  engine::KeyValueStore(storePath).SetString(EndlessGameState::kStoreKey, *turnThree);
  FireUp();
  Frames(20);
  ASSERT_TRUE(controller->VolleyInPlay());
  KillAndStartAgain();

  ASSERT_NE(Offer(), nullptr) << "no offer at the start";
  EXPECT_EQ(OfferLines(), (std::vector<std::string>{"Resume Classic?", "Score " + std::to_string(score) + " · Turn 3",
                                                    "Ending it counts its score", "for your Classic best.",
                                                    "Resume", "End game"}));
  TapControl("ResumeDialog/Card/Resume");
  Frames(1);
  EXPECT_TRUE(controller->Playing());
  EXPECT_TRUE(area->activeInHierarchy());
  EXPECT_EQ(controller->CurrentGame()->type, GameTypes::Classic);
  EXPECT_EQ(Board(), board);
  EXPECT_EQ(TouchScript::record, score);
  EXPECT_EQ(TouchScript::textPoints->text, std::to_string(score));
  EXPECT_EQ(controller->Turn(), 3);
  EXPECT_EQ(TouchScript::startBall->localPosition, launcher);
  EXPECT_EQ(BallCount(), "x4");

  PlayTo(4);
  EXPECT_EQ(TopRow(), nextRow) << "the row after the resumed turn is the one the game would have made";
  EXPECT_NE(Kept(), turnThree) << "the resumed game is kept as it goes on";
}

TEST_F(PlayFieldResumeTest, ASurviveGamePausedAndKilledGoesOnWithItsBlocksCreepingAndItsSpawnerOnTime) {
  StartMode(GameTypes::Survive);
  Seconds(3);  // the first spawn; the next one 2 s away
  TapControl("GameArea/HUD/PauseButton");
  std::vector<Piece> board = Board();
  const size_t blocks = board.size();
  KillAndStartAgain();

  ASSERT_NE(Offer(), nullptr);
  EXPECT_EQ(OfferLines()[0], "Resume Survive?");
  EXPECT_EQ(OfferLines()[1], "Score 0 · 0:03 survived");
  TapControl("ResumeDialog/Card/Resume");
  ASSERT_TRUE(controller->Playing());
  EXPECT_EQ(TouchScript::startBall->localPosition, (engine::Vector3{0, 0, 0}));
  const std::vector<Piece> resumed = Board();
  ASSERT_EQ(resumed.size(), blocks);
  for (size_t i = 0; i < blocks; ++i) {
    EXPECT_EQ(resumed[i].health, board[i].health);
    EXPECT_NEAR(resumed[i].x, board[i].x, 0.01f);
    EXPECT_NEAR(resumed[i].y, board[i].y, 0.01f);
  }
  for (const auto& block : controller->CurrentGame()->Blocks()->Values())
    EXPECT_NE(block->GetComponent<MoveBlock>(), nullptr) << "a resumed block creeps on";
  Seconds(1.5f);
  EXPECT_EQ(Board().size(), blocks) << "no spawn before the 2 s left of the period";
  Seconds(1);
  EXPECT_GT(Board().size(), blocks);
}

TEST_F(PlayFieldResumeTest, AGameThatEndsLeavesNothingToOffer) {
  struct Case {
    const char* what;
    GameTypes mode;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"Classic left by Home", GameTypes::Classic,
       [&] {
         TapControl("GameArea/HUD/PauseButton");
         controller->PausedHome();
       }},
      {"Classic lost at the bottom", GameTypes::Classic,
       [&] {
         BlocksOf(*controller->CurrentGame()).front()->localPosition.y = -4.9f;  // below the bottom line
         RunUntil([&] { return !controller->Playing(); }, 2);
       }},
      {"Survive lost at the launcher", GameTypes::Survive,
       [&] {
         auto block = BlocksOf(*controller->CurrentGame()).front();
         block->SetPosition(TouchScript::startBall->Position());
         RunUntil([&] { return !controller->Playing(); }, 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartMode(c.mode);
    if (c.mode == GameTypes::Classic) PlayTo(2);
    else Seconds(6);
    ASSERT_TRUE(Kept()) << "kept while in play";
    c.end();
    ASSERT_FALSE(controller->Playing());
    EXPECT_FALSE(Kept());
  }
  KillAndStartAgain();
  EXPECT_EQ(Offer(), nullptr);
}

TEST_F(PlayFieldResumeTest, AKeptGameThatCannotBeUsedIsDroppedWithALogLineAndTheRecordUntouched) {
  StartMode(GameTypes::Classic);
  PlayTo(2);
  const nlohmann::json good = nlohmann::json::parse(*Kept());
  TapControl("GameArea/HUD/PauseButton");
  controller->PausedHome();
  const std::string record = Saved();

  using Change = std::function<void(nlohmann::json&)>;
  const struct {
    const char* what;
    const char* text;  // the stored text, or null for `good` changed by `change`
    Change change;
    const char* logged;
  } cases[] = {
      {"not JSON", "{\"format\":1,\"mode\":", nullptr, "cannot be read"},
      {"not an object", "[1,2]", nullptr, "not a JSON object"},
      {"a block outside the board", nullptr, [](auto& j) { j["pieces"][0]["position"][0] = 40; }, "outside the board"},
      {"a block below the bottom", nullptr, [](auto& j) { j["pieces"][0]["position"][1] = -9; }, "outside the board"},
      {"the launcher outside", nullptr, [](auto& j) { j["launcher"] = {0, 30, 0}; }, "outside the board"},
      {"a negative score", nullptr, [](auto& j) { j["score"] = -10; }, "\"score\" is -10"},
      {"a negative ball count", nullptr, [](auto& j) { j["extraBalls"] = -1; }, "\"extraBalls\""},
      {"a block of no health", nullptr, [](auto& j) { j["pieces"][0]["health"] = 0; }, "\"health\""},
      {"an unknown mode", nullptr, [](auto& j) { j["mode"] = "Gravity"; }, "unknown mode"},
      {"an unknown kind", nullptr, [](auto& j) { j["pieces"][0]["kind"] = "x"; }, "unknown kind"},
      {"a newer format", nullptr, [](auto& j) { j["format"] = 2; }, "newer format"},
      {"no random state", nullptr, [](auto& j) { j["random"] = "12 34"; }, "\"random\""},
      {"a number that is not", nullptr, [](auto& j) { j["seconds"] = "long"; }, "\"seconds\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json changed = good;
    if (c.change) c.change(changed);
    engine::KeyValueStore(storePath).SetString(EndlessGameState::kStoreKey, c.text ? c.text : changed.dump());
    engine::Log::Clear();
    KillAndStartAgain();
    EXPECT_EQ(Offer(), nullptr);
    EXPECT_FALSE(controller->Playing());
    EXPECT_FALSE(Kept()) << "dropped";
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("The endless game put aside is dropped"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.logged), std::string::npos) << errors[0];
    EXPECT_EQ(Saved(), record);
    engine::Log::Clear();
  }
  // The good one, for contrast, is offered.
  engine::KeyValueStore(storePath).SetString(EndlessGameState::kStoreKey, good.dump());
  KillAndStartAgain();
  EXPECT_NE(Offer(), nullptr);
}

TEST_F(PlayFieldResumeTest, EndingAKeptGameCountsItsScoreForTheBestAsLeavingItFromThePauseDoes) {
  for (const int earlierBest : {0, 1000000}) {
    SCOPED_TRACE(earlierBest);
    if (earlierBest) {
      auto best = std::make_shared<Game>(GameTypes::Classic, 1, true);
      best->SetRecord(earlierBest);
      Settings::SetExGame(best);
      Settings::SaveSettings();
    }
    StartMode(GameTypes::Classic);
    PlayTo(3);
    const int score = TouchScript::record;
    ASSERT_GT(score, 0);
    KillAndStartAgain();
    ASSERT_NE(Offer(), nullptr);
    TapControl("ResumeDialog/Card/End");
    EXPECT_EQ(Offer(), nullptr);
    EXPECT_FALSE(controller->Playing());
    EXPECT_FALSE(area->activeInHierarchy()) << "the menu stays";
    EXPECT_FALSE(Kept());
    EXPECT_EQ(Settings::GetExGame(GameTypes::Classic)->Record(), std::max(score, earlierBest));
    KillAndStartAgain();
    EXPECT_EQ(Settings::GetExGame(GameTypes::Classic)->Record(), std::max(score, earlierBest)) << "in the store";
    EXPECT_EQ(Offer(), nullptr);
  }
}

TEST_F(PlayFieldResumeTest, AGameKilledAsItsLastTurnPutABlockInTheBottomEdgeIsOfferedAndEndsAtOnceCounted) {
  StartMode(GameTypes::Classic);
  PlayTo(2);
  nlohmann::json kept = nlohmann::json::parse(*Kept());
  const int score = kept["score"];
  // Below the bottom line, as the board's advance leaves it just before the loss is seen.
  kept["pieces"][0]["position"][1] = -4.9f;
  engine::KeyValueStore(storePath).SetString(EndlessGameState::kStoreKey, kept.dump());
  KillAndStartAgain();
  ASSERT_NE(Offer(), nullptr);
  TapControl("ResumeDialog/Card/Resume");
  ASSERT_TRUE(RunUntil([&] { return !controller->Playing(); }, 1));
  EXPECT_EQ(Status(), "New best") << "the game ends there, its score the first best";
  EXPECT_FALSE(Kept());
  EXPECT_EQ(Settings::GetExGame(GameTypes::Classic)->Record(), score);
}
