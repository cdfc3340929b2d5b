#pragma once
// The play controller: the one component (on "Background") that runs the current game: its
// score and stars, the player's aim and volleys, the end of each turn and of the game, the
// endless modes' rows and spawner, and the boosters, recall and speed-up of a volley.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/Game.h"
#include "board/GameTypes.h"
#include "gameplay/EndlessGameState.h"
#include "platform/core/Math.h"
#include "platform/input/Input.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"

class AdsScript;
namespace engine {
class AudioSource;
class Button;
class Image;
class LineRenderer;
class Slider;
class Text;
class TextMesh;
}  // namespace engine

class TouchScript : public engine::Behaviour<TouchScript> {
 public:
  TouchScript() = default;
  // Copies what the scene sets; the running game and the handles found at start-up stay behind.
  TouchScript(const TouchScript& other);

  engine::Touch theTouch;
  engine::Vector2 touchPosition;
  engine::LineRenderer* lineRenderer = nullptr;
  bool inAction = false;
  bool onClick = false;
  bool currentFinishStatus = false;
  std::shared_ptr<Game> currentGame;
  int counter = 0;
  int speed = 3;
  std::vector<engine::Image*> stars;
  AdsScript* adsScript = nullptr;

  static engine::GameObjectPtr startBall;
  static std::vector<engine::GameObjectPtr> balls;
  static int record;
  static int collisions;
  static int blocksCount;
  static std::mutex locker;
  static engine::Slider* slider;
  static engine::Text* textPoints;
  static bool firstEnter;

  // Where the controller's object stands, and how large, while a mode's generated blocks hang
  // under it (the scene sets these, but for Classic's x, which follows the screen's left edge;
  // see content/Scenes/README.md).
  struct ModeFrame {
    engine::Vector3 position;
    float scale = 1;
  };
  ModeFrame classicFrame, surviveFrame;
  // Survival blocks are drawn this much larger than their template, so that in the survival
  // frame they are the size of a level's blocks.
  float surviveBlockScale = 1;

  // The launcher's ball count, the sound of a volley, the speed-up display: set in the scene.
  engine::TextMesh* ballCountLabel = nullptr;
  // A soft wider line under the aim line, so the aim reads on any screen.
  engine::LineRenderer* aimGlow = nullptr;
  engine::Text* levelLabel = nullptr;
  // The pause panel's controls and the stars the game earned, shown as the game ends.
  engine::Button* nextButton = nullptr;
  engine::Button* restartButton = nullptr;
  std::vector<engine::Image*> earnedStars;
  engine::AudioSource* launchSound = nullptr;
  // The pause menu and its line naming the game; the end panel's score line and the word on
  // what a replay costs.
  engine::GameObjectPtr pauseMenu;
  engine::Text* pauseCaption = nullptr;
  engine::Text* scoreLabel = nullptr;
  engine::GameObjectPtr replayHint;
  // The hand that shows a new player the drag from the ball, on level 1 until the first volley.
  engine::GameObjectPtr dragHint;

  static constexpr float kLauncherHeight = -3.9f;
  static const engine::Color kStarLit;
  static const engine::Color kStarDim;
  // Game time runs twice as fast once a volley has been in play this long, three times after twice
  // as long (real seconds).
  static constexpr float kSpeedUpAfter = 8;

  static std::vector<engine::GameObjectPtr>& Balls() { return balls; }
  static bool FirstEnter() { return firstEnter; }
  static void SetFirstEnter(bool value) { firstEnter = value; }
  const std::shared_ptr<Game>& CurrentGame() const { return currentGame; }
  bool InAction() const { return inAction; }
  static std::vector<engine::GameObjectPtr>& GetBalls() { return balls; }
  static engine::GameObjectPtr GetStartBall() { return startBall; }

  void StartGame(std::shared_ptr<Game> game);
  void StartNextGame();
  void RestartGame();
  void CancelGame(bool isFinished);
  void DeleteBlocks();
  static void PointAdditor(int damage);
  static void CollisionCounterIncreaser();
  void StarsEnabler(int record);
  void SetLevelText();
  engine::Routine CheckBallsCount(float milis);

  // Pause: game time stops under the pause menu until the game goes on or is left. Leaving a
  // main level keeps nothing of it; leaving an endless game ends it there.
  void Pause();
  void Resume();
  void PausedRestart();
  void PausedHome();
  bool Paused() const { return paused_; }

  // An endless game put aside and taken up again. Kept beside the record, in the same write,
  // at the moments its board is at rest: each Classic turn's end, each Survive spawn, a pause
  // (focus loss too) and quitting. A game that ends removes it.
  void KeepEndlessGame();
  // The game put aside, when a whole one that fits the board is kept; one that is damaged or
  // does not fit is removed with one log line.
  std::optional<EndlessGameState> KeptEndlessGame();
  // At start, with a game put aside: asks the player to take it up or end it.
  void OfferEndlessGame();
  // Shows the play area and plays the game on from where it was put aside.
  void ResumeEndlessGame(const EndlessGameState& state);
  // Ends a game put aside as leaving it from pause does: its score counts for the mode's best.
  void DeclineEndlessGame(const EndlessGameState& state);
  // The volley in play, from 1, and the game time played.
  int Turn() const { return turn_; }
  float PlaySeconds() const { return playSeconds_; }
  static constexpr float kSurvivePeriod = 5;
  static constexpr float kSpawnRadius = 5;

  // Aiming and volleys.
  void DrawRay(engine::Vector2 target);
  engine::Routine CreateBalls(float milis);
  engine::Routine CreateSurviveBalls(float milis);

  // The endless modes.
  void CreateRandomBlocks();
  engine::Routine CheckSurvive(float milis);
  static engine::Vector2 randOnCircle(float radius);
  // A point of the spawn circle clear of every block (as far as a few draws find one).
  engine::Vector2 FreeSpawnPoint() const;

  // Boosters, between volleys: "damage", "balls" or "delete"; false when refused (a volley is in
  // play, no game, or none of that booster left).
  bool UseBooster(const std::string& type);
  // Every ball of the volley flies back to the launcher; the turn then ends as usual.
  void RecallBalls();
  // A volley is launching or in play: no aim, no booster.
  bool VolleyInPlay() const { return inAction || volleyRunning_; }
  // Balls of the volley are still leaving the launcher.
  bool Launching() const { return launching_; }
  // A game is being played (started and not ended).
  bool Playing() const { return playing_; }
  // Boosters belong to the games played in volleys.
  bool BoostersApply() const {
    return playing_ && currentGame && (currentGame->type == GameTypes::Main || currentGame->type == GameTypes::Classic);
  }
  // Balls the next volley launches: the player's count and a booster's extra.
  int VolleySize() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void OnApplicationFocus(bool hasFocus) override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  bool HandleMessage(const std::string& method, int argument) override;
  void ReadFields(engine::FieldReader& fields) override;

 private:
  void GameTest();
  void InputStep();
  void TouchPath();
  void PointerPath();
  void ZoneCheck();
  void SpeedUp();
  // The end of an aim: a volley at this period, or the end of survival fire.
  void Release(float volleyPeriod);
  void StartVolley(float milis);
  void StartFire(float milis);
  void ShowLine(bool shown);
  bool InZone(engine::Vector2 screen, float below, float above) const;
  // The unit direction a volley aimed at this screen point flies in, from the launcher; none
  // while the point is on the launcher itself.
  std::optional<engine::Vector2> AimDirection(engine::Vector2 screen) const;
  bool OverUi(engine::Vector2 screen) const;
  engine::GameObjectPtr NewBall(const engine::GameObjectPtr& objBall) const;
  engine::GameObjectPtr PausePanel() const;
  void ShowBallCount();
  void ShowLauncher();
  void ShowGameEnd(bool won, const std::string& status);
  void SetStar(int index, bool lit);
  bool StarLit(int index) const;
  // Where and how large the controller's object stands in a mode.
  ModeFrame FrameOf(GameTypes type) const;
  void ApplyFrame(GameTypes type);
  // How a game's end is kept: a main level's win (record, stars, the next level), or an endless
  // game's score offered as its mode's best.
  void EndLevel(bool won);
  void KeepModeBest(bool finished);
  EndlessGameState CaptureEndlessGame() const;
  bool FitsTheBoard(const EndlessGameState& state) const;
  void RestoreEndlessGame(const EndlessGameState& state);
  void SpawnSurviveBlocks();
  engine::Routine SpawnEvery(float milis, float firstWait);
  void GiveBackItemBalls();
  void Leave();
  void ShowDragHint(bool shown);
  void MoveDragHint();
  static std::string ModeName(GameTypes type);
  void EndTurnClock();
  void DestroyAllBalls();
  static void AddPoints(int damage, int multiplier);

  bool playing_ = false;
  bool volleyRunning_ = false;  // from the release to the turn's end
  bool launching_ = false;      // balls are still leaving the launcher
  int extraBalls_ = 0;
  int ballsAtStart_ = 0;   // the player's balls when the game began
  int previousBest_ = 0;   // the mode's best before this endless game ended
  bool paused_ = false;
  const EndlessGameState* resuming_ = nullptr;  // during the StartGame that takes it up
  int turn_ = 1;
  float playSeconds_ = 0;
  float sinceSpawn_ = 0;
  float hintClock_ = 0;
  bool hintWanted_ = false;
  float pausedTimeScale_ = 1;
  float volleySeconds_ = 0;
  ModeFrame sceneFrame_;
  // The finger whose touch began on the field, the one that aims; and whether the pointer's
  // press began on a control of the interface.
  int ownFinger_ = -1;
  bool uiPointer_ = false;
};
