#include "gameplay/TouchScript.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "board/Game.h"
#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"
#include "online/AdsScript.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(TouchScript);

engine::GameObjectPtr TouchScript::startBall;
// An empty list means that no volley ball is in play: GameTest derives inAction from it and
// CheckBallsCount ends the turn on it.
std::vector<engine::GameObjectPtr> TouchScript::balls;
int TouchScript::record = 0;
// The multiplier that PointAdditor applies: 1 when a game starts, 0 after a finished turn, and one
// more for each call of CollisionCounterIncreaser.
int TouchScript::collisions = 0;
int TouchScript::blocksCount = 0;
std::mutex TouchScript::locker;
engine::Slider* TouchScript::slider = nullptr;
engine::Text* TouchScript::textPoints = nullptr;
bool TouchScript::firstEnter = false;

// Lit and dim differ only in alpha, 255 against 80. StarLit recognises a lit star by this exact
// colour, so a star tinted in another way counts as unlit.
const engine::Color TouchScript::kStarLit = engine::Color::FromBytes(204, 204, 204, 255);
const engine::Color TouchScript::kStarDim = engine::Color::FromBytes(204, 204, 204, 80);

namespace {
engine::Text* TextOf(const char* name) {
  auto o = engine::GameObject::Find(name);
  return o ? o->GetComponent<engine::Text>() : nullptr;
}

// A label that is not found is skipped without an error.
void SetText(const char* name, const std::string& text) {
  if (auto* t = TextOf(name)) t->text = text;
}

void ShowBanner(AdsScript* ads) {
  if (ads) ads->DisplayBannerAds();
}

void HideBannerOf(const engine::GameObjectPtr& holder) {
  if (auto* ads = holder ? holder->GetComponent<AdsScript>() : nullptr) ads->HideBanner();
}
}  // namespace

TouchScript::TouchScript(const TouchScript& other)
    : engine::Behaviour<TouchScript>(other),
      speed(other.speed),
      stars(other.stars),
      adsScript(other.adsScript),
      classicFrame(other.classicFrame),
      surviveFrame(other.surviveFrame),
      surviveBlockScale(other.surviveBlockScale),
      ballCountLabel(other.ballCountLabel),
      aimGlow(other.aimGlow),
      levelLabel(other.levelLabel),
      nextButton(other.nextButton),
      restartButton(other.restartButton),
      earnedStars(other.earnedStars),
      launchSound(other.launchSound),
      pauseMenu(other.pauseMenu),
      pauseCaption(other.pauseCaption),
      scoreLabel(other.scoreLabel),
      replayHint(other.replayHint),
      dragHint(other.dragHint) {}

// Remembers the placement before ApplyFrame first moves the object, so that modes without a frame
// of their own can return to it. The x scale is enough, because ApplyFrame scales x and y alike.
void TouchScript::Awake() { sceneFrame_ = {gameObject()->localPosition, gameObject()->localScale.x}; }

void TouchScript::Start() {
  for (size_t i = 0; i < stars.size(); ++i) SetStar(static_cast<int>(i), false);
  collisions = 1;
  // The line hangs under the ball, which is looked up from this object's parent. If it is missing,
  // lineRenderer keeps its value and ShowLine tests it for null.
  if (engine::GameObject* parent = gameObject()->Parent())
    if (engine::GameObject* line = parent->FindChild("Ball/Line")) lineRenderer = line->GetComponent<engine::LineRenderer>();
  startBall = engine::GameObject::Find("Ball");
  ShowLauncher();
  inAction = onClick = firstEnter = currentFinishStatus = false;
  balls.clear();
  textPoints = TextOf("TextPoints");
  ShowLine(false);
}

void TouchScript::StartGame(std::shared_ptr<Game> game) {
  currentGame = std::move(game);
  auto sliderObject = engine::GameObject::Find("Slider");
  // Hidden by an endless game, the bar is no longer found by name: the one found before stays.
  if (sliderObject) slider = sliderObject->GetComponent<engine::Slider>();
  if (slider) {
    slider->maxValue = static_cast<float>(currentGame ? currentGame->MaxPoint() : 0);
    slider->value = 0;
  }
  collisions = 1;
  record = 0;
  // A moved string: GCC 12 misreads assigning a literal here as an overlapping copy (-Wrestrict).
  if (textPoints) textPoints->text = std::string("0");
  for (size_t i = 0; i < stars.size(); ++i) SetStar(static_cast<int>(i), false);
  SetEnabled(true);
  currentFinishStatus = inAction = onClick = firstEnter = false;
  ShowLauncher();
  if (startBall) startBall->localPosition = {0, kLauncherHeight, 0};
  if (auto pause = PausePanel()) {
    pause->SetActive(true);
    SetText("BallCountText", "Balls: " + std::to_string(Settings::GetBallCount()));
    if (currentGame) SetText("Level", std::to_string(currentGame->Level()));
    SetText("LevelText", "is loaded");
    pause->SetActive(false);
  }
  ShowBanner(adsScript);
  for (const auto& ball : engine::GameObject::FindGameObjectsWithTag("Ball")) engine::Destroy(ball);

  // Whatever a previous game left running ends here.
  if (paused_) Resume();
  playing_ = currentGame != nullptr;
  volleyRunning_ = launching_ = false;
  extraBalls_ = 0;
  ballsAtStart_ = Settings::GetBallCount();
  previousBest_ = 0;
  ownFinger_ = -1;
  uiPointer_ = false;
  EndTurnClock();
  const bool main = currentGame && currentGame->type == GameTypes::Main;
  // Stars belong to levels: the endless modes have no three-star score.
  for (engine::Image* star : stars)
    if (star) star->gameObject()->SetActive(main);
  if (slider) slider->gameObject()->SetActive(main);
  ShowDragHint(main && currentGame->Level() == 1 && currentGame->Record() == 0);
  turn_ = 1;
  playSeconds_ = sinceSpawn_ = 0;
  if (!currentGame) return;
  ApplyFrame(currentGame->type);
  ShowBallCount();
  if (levelLabel) {
    const GameTypes t = currentGame->type;
    levelLabel->text = t == GameTypes::Classic   ? "CLASSIC"
                       : t == GameTypes::Survive ? "SURVIVE"
                                                 : "LEVEL " + std::to_string(currentGame->Level());
  }
  if (resuming_) {
    RestoreEndlessGame(*resuming_);
    return;
  }
  switch (currentGame->type) {
    case GameTypes::Classic:
      CreateRandomBlocks();
      break;
    case GameTypes::Survive:
      if (startBall) startBall->localPosition = {0, 0, 0};
      StopRoutine("CheckSurvive");
      StartRoutine("CheckSurvive", CheckSurvive(kSurvivePeriod));
      break;
    case GameTypes::Main:
      if (startBall) startBall->localPosition = {0, kLauncherHeight, 0};
      break;
    case GameTypes::OnehBalls:
    case GameTypes::Gravity:
      break;
  }
}

void TouchScript::Update() {
  if (paused_) {
    if (engine::Input::GetBackDown()) Resume();
    return;
  }
  if (playing_ && engine::Input::GetBackDown()) {
    Pause();
    return;
  }
  if (playing_) {
    playSeconds_ += engine::Time::deltaTime();
    sinceSpawn_ += engine::Time::deltaTime();
  }
  touchPosition = engine::Input::mousePosition();
  GameTest();
  if (!enabled()) return;  // the game has just ended
  SpeedUp();
  InputStep();
  MoveDragHint();
}

// While balls are in play only the stars are checked, so a board cleared in mid-volley counts as
// won once the last ball has left the list. Survival is excluded because an empty board is no
// victory there.
void TouchScript::GameTest() {
  if (!balls.empty()) {
    inAction = true;
    StarsEnabler(record);
    return;
  }
  inAction = false;
  if (!currentFinishStatus && currentGame && currentGame->type != GameTypes::Survive && currentGame->Blocks() &&
      currentGame->Blocks()->Empty()) {
    // Set before CancelGame, because ShowGameEnd reads it to decide on the next button and the
    // earned stars.
    currentFinishStatus = true;
    CancelGame(true);
  }
}

engine::Routine TouchScript::CheckBallsCount(float milis) {
  for (;;) {
    if (balls.empty()) {
      if (currentGame) currentGame->MoveAllBlocks();
      inAction = false;
      collisions = 0;
      volleyRunning_ = false;
      EndTurnClock();
      ShowBallCount();
      if (currentGame && currentGame->type == GameTypes::Classic) {
        CreateRandomBlocks();
        ++turn_;
        KeepEndlessGame();
      }
      StopRoutine("CheckBallsCount");
      co_return;
    }
    co_await engine::WaitForSeconds{milis};
  }
}

void TouchScript::PointAdditor(int damage) { AddPoints(damage, collisions); }

// Damage 2 at multiplier 3 adds 2 * 3 * 10 = 60 points. The lock covers the record and the slider;
// the label is written after it is released.
void TouchScript::AddPoints(int damage, int multiplier) {
  {
    std::lock_guard<std::mutex> hold(locker);
    record += damage * multiplier * 10;
    if (slider) slider->value = static_cast<float>(record);
  }
  if (textPoints) textPoints->text = std::to_string(record);
}

void TouchScript::CollisionCounterIncreaser() { ++collisions; }

// Lights at most one star per call, judged by the band the score is in. With a MaxPoint of 900 the
// thirds are 300 and 600: above 300 up to 600 lights the first star, 600 to 899 the second, and
// 900 or more the third. At exactly 600 the second is lit first and the first on the next call.
void TouchScript::StarsEnabler(int rec) {
  if (!currentGame || stars.size() < 3) return;
  const int m = currentGame->MaxPoint();
  const float third = 0.33333334f;
  const float t2 = static_cast<float>(2 * m) * third;
  const float t1 = static_cast<float>(m) * third;
  const float r = static_cast<float>(rec);
  if (rec >= m && !StarLit(2)) {
    SetStar(2, true);
    return;
  }
  if (rec < m && t2 <= r && !StarLit(1)) {
    SetStar(1, true);
    return;
  }
  if (r <= t2 && t1 < r && !StarLit(0)) SetStar(0, true);
}

void TouchScript::CancelGame(bool isFinished) {
  // A second report of the same end (two blocks at the edge in one step) would count twice.
  if (!playing_) return;
  playing_ = false;
  inAction = onClick = firstEnter = false;
  ShowLine(false);
  ShowDragHint(false);
  auto pause = PausePanel();
  if (pause) pause->SetActive(true);
  collisions = 1;
  std::string status = isFinished ? "level is passed" : "level is failed";
  if (currentGame) {
    if (currentGame->type == GameTypes::Main)
      EndLevel(isFinished);
    else
      KeepModeBest(isFinished);
  }
  // An ended game is not offered again: it goes in the same write as its best.
  if (currentGame && currentGame->type != GameTypes::Main)
    Settings::SetStoredValueWithRecord(EndlessGameState::kStoreKey, std::nullopt);
  Settings::GetStars();
  ButtonActions::UpdateStarsAndCrystalsCount();
  Settings::SaveSettings();
  ShowGameEnd(isFinished, status);
  SetEnabled(false);
  DeleteBlocks();
  if (currentGame && currentGame->type == GameTypes::Survive) StopRoutine("CheckSurvive");
  HideBannerOf(engine::GameObject::Find("IntegrationObject"));
  if (adsScript) adsScript->HideBanner();
}

void TouchScript::EndLevel(bool won) {
  if (!won) {
    // A lost attempt leaves the level as it was: no record, no stars, and the balls its items
    // gave are given again by the next attempt (the first win keeps them).
    GiveBackItemBalls();
    return;
  }
  currentGame->SetRecord(record);
  currentGame->SetFinished(true);
  const int level = currentGame->Level();
  const std::shared_ptr<Game> next = Settings::GetMainGame(level + 1);
  const bool nextWasOpen = next && next->IsOpen();
  ButtonCreator::UpdateLevelButton(level);
  if (engine::Button* button = ButtonCreator::GetLevelButton(level))
    if (auto* image = button->gameObject()->GetComponent<engine::Image>()) image->sprite = currentGame->GetAvatar();
  // The count of opened levels counts each level once, when it first opens.
  if (next && !nextWasOpen && next->IsOpen()) Settings::AddOpenedMainGames();
}

void TouchScript::KeepModeBest(bool finished) {
  // An endless game's score counts for the mode's best however the game ends.
  currentGame->SetRecord(record);
  if (finished) currentGame->SetFinished(true);
  auto stored = Settings::GetExGame(currentGame->type);
  previousBest_ = stored ? stored->Record() : 0;
  if (stored && record < stored->Record())
    engine::Log::Info("Dooode");
  else
    Settings::SetExGame(currentGame);
}

void TouchScript::GiveBackItemBalls() {
  while (Settings::GetBallCount() > ballsAtStart_) Settings::DelBallCount();
}

void TouchScript::StartNextGame() {
  if (!currentFinishStatus || !currentGame) return;
  HideBannerOf(engine::GameObject::Find("IntegrationObject"));
  if (currentGame->type == GameTypes::Main) {
    if (TouchScript* registered = Settings::GetTouchScript()) registered->DeleteBlocks();
    if (auto pause = ButtonActions::GetPanel("PausePanel")) pause->SetActive(false);
    if (auto menu = ButtonActions::GetPanel("MainMenuPanel")) menu->SetActive(true);
    const int level = currentGame->Level();
    const bool empty = !currentGame->Blocks() || currentGame->Blocks()->Empty();
    engine::Button* next = ButtonCreator::GetNextLevelButton(level);
    engine::Button* chosen = next && empty ? next : ButtonCreator::GetLevelButton(level);
    if (chosen) chosen->Click();
  }
  ShowBanner(adsScript);
}

void TouchScript::RestartGame() {
  if (!currentGame || playing_) return;
  if (currentGame->type != GameTypes::Main) {
    ButtonActions::StartExtraMode(currentGame->type);
    return;
  }
  if (Settings::GetCrystals() < 200) return;
  Settings::AddCrystals(-200);
  if (TouchScript* registered = Settings::GetTouchScript()) registered->DeleteBlocks();
  if (engine::Button* button = ButtonCreator::GetLevelButton(currentGame->Level())) button->Click();
  SetEnabled(true);
  ButtonActions::UpdateStarsAndCrystalsCount();
  ShowBanner(adsScript);
}

// Clears blocks, items and balls, then stops the routines. A block that throws is logged and the
// loop goes on, so one bad block cannot keep the others on the board.
void TouchScript::DeleteBlocks() {
  if (currentGame && currentGame->Blocks()) {
    for (const auto& block : currentGame->Blocks()->Values()) {
      try {
        if (engine::Exists(block) && block->CompareTag("Block")) engine::Destroy(block);
      } catch (const std::exception& e) {
        engine::Log::Error(std::string("a block could not be cleared from the board: ") + e.what());
      }
    }
    currentGame->Blocks()->Clear();
  }
  if (currentGame && currentGame->Items()) {
    for (const auto& item : *currentGame->Items()) engine::Destroy(item);
    currentGame->Items()->clear();
  }
  for (const auto& ball : balls) engine::Destroy(ball);
  balls.clear();
  // Balls outside the volley's list (survival shots, stuck balls waiting for their end) go too.
  DestroyAllBalls();
  StopAllRoutines();
  // CheckBallsCount normally clears volleyRunning_ at the turn's end, but it has just been
  // stopped, so the flags are reset here. Otherwise VolleyInPlay would go on reporting a volley.
  volleyRunning_ = launching_ = false;
  EndTurnClock();
}

void TouchScript::SetLevelText() {
  if (currentGame) SetText("Level", std::to_string(currentGame->Level()));
  if (currentFinishStatus) SetText("LevelText", "level is loaded");
}

bool TouchScript::HandleMessage(const std::string& method, int argument) {
  static const char* const kBoosters[] = {"damage", "balls", "delete"};
  if (method == "StartNextGame") {
    StartNextGame();
  } else if (method == "RestartGame") {
    RestartGame();
  } else if (method == "SetLevelText") {
    SetLevelText();
  } else if (method == "Pause") {
    Pause();
  } else if (method == "Resume") {
    Resume();
  } else if (method == "PausedRestart") {
    PausedRestart();
  } else if (method == "PausedHome") {
    PausedHome();
  } else if (method == "RecallBalls") {
    RecallBalls();
  } else if (method == "UseBooster") {
    if (argument >= 0 && argument < 3) UseBooster(kBoosters[argument]);
  } else {
    return false;
  }
  return true;
}

// The static handles outlive this object, so they are dropped here before they can point into a
// destroyed scene.
void TouchScript::OnDestroy() {
  if (Settings::GetTouchScript() == this) Settings::SetTouchScript(nullptr);
  // A launcher from a different scene is kept, because another controller may already have put its
  // own there.
  if (startBall && startBall->GetScene() == gameObject()->GetScene()) startBall.reset();
  balls.clear();
  slider = nullptr;
  textPoints = nullptr;
}

void TouchScript::ReadFields(engine::FieldReader& fields) {
  // The launch push: past this a ball crosses more than a block in one step.
  fields.Read("speed", speed, 1, 20);
  fields.ReadComponents<engine::Image>("stars", stars);
  fields.ReadComponent<AdsScript>("adsScript", adsScript);
  fields.ReadComponent<engine::TextMesh>("ballCountLabel", ballCountLabel);
  fields.ReadComponent<engine::LineRenderer>("aimGlow", aimGlow);
  fields.ReadComponent<engine::Text>("levelLabel", levelLabel);
  fields.ReadComponent<engine::Button>("nextButton", nextButton);
  fields.ReadComponent<engine::Button>("restartButton", restartButton);
  fields.ReadComponents<engine::Image>("earnedStars", earnedStars);
  fields.ReadComponent<engine::AudioSource>("launchSound", launchSound);
  fields.ReadObject("pauseMenu", pauseMenu);
  fields.ReadComponent<engine::Text>("pauseCaption", pauseCaption);
  fields.ReadComponent<engine::Text>("scoreLabel", scoreLabel);
  fields.ReadObject("replayHint", replayHint);
  fields.ReadObject("dragHint", dragHint);
  fields.Read("classicPosition", classicFrame.position);
  fields.Read("classicScale", classicFrame.scale, 0.05f, 10);
  fields.Read("survivePosition", surviveFrame.position);
  fields.Read("surviveScale", surviveFrame.scale, 0.05f, 10);
  fields.Read("surviveBlockScale", surviveBlockScale, 0.1f, 10);
}

// ---- small helpers ----

engine::GameObjectPtr TouchScript::PausePanel() const {
  // ButtonActions holds this panel only from its Start to its OnDestroy. Outside that time
  // GetPanel gives null for this name, and the panel is taken from this object's parent.
  if (auto panel = ButtonActions::GetPanel("PausePanel"); panel && panel->name == "PausePanel") return panel;
  engine::GameObject* parent = gameObject()->Parent();
  engine::GameObject* own = parent ? parent->FindChild("PausePanel") : nullptr;
  return own ? own->shared_from_this() : nullptr;
}

// The picture sits on the launcher's first child. It is set again at each StartGame, so a ball
// chosen in between shows up in the next game.
void TouchScript::ShowLauncher() {
  if (!startBall) return;
  startBall->SetActive(true);
  if (startBall->ChildCount() > 0)
    if (auto* picture = startBall->GetChild(0)->GetComponent<engine::SpriteRenderer>()) picture->sprite = Settings::GetBall();
}

void TouchScript::SetStar(int index, bool lit) {
  if (index < static_cast<int>(stars.size()) && stars[index]) stars[index]->color = lit ? kStarLit : kStarDim;
}

// A missing star counts as unlit; StarsEnabler may then try to light it again, and SetStar ignores
// the call.
bool TouchScript::StarLit(int index) const {
  return index < static_cast<int>(stars.size()) && stars[index] && stars[index]->color == kStarLit;
}

void TouchScript::ShowLine(bool shown) {
  if (lineRenderer) lineRenderer->SetEnabled(shown);
  if (aimGlow) aimGlow->SetEnabled(shown);
}

namespace {
// A control the player cannot use now is greyed, its icon and label with it.
void SetUsable(engine::Button* button, bool usable) {
  if (!button) return;
  button->interactable = usable;
  // The button's own Image is passed over, so only the pictures placed on it fade.
  for (engine::Image* image : button->gameObject()->GetComponentsInChildren<engine::Image>(true))
    if (image->gameObject() != button->gameObject()) image->color.a = usable ? 1.0f : 0.4f;
  for (engine::Text* label : button->gameObject()->GetComponentsInChildren<engine::Text>(true))
    label->color.a = usable ? 1.0f : 0.4f;
}
}  // namespace

void TouchScript::ShowGameEnd(bool won, const std::string& status) {
  if (!currentGame) return;
  const bool main = currentGame->type == GameTypes::Main;
  // A level: its number, passed or failed, the score and its stars. An endless mode: the score
  // against the mode's best.
  const int best = std::max(previousBest_, record);
  const bool newBest = record > previousBest_;
  SetText("LevelCaption", ModeName(currentGame->type));
  SetText("Level", std::to_string(main ? currentGame->Level() : record));
  SetText("LevelText", main ? status : newBest ? "New best" : "Game over");
  if (scoreLabel) scoreLabel->text = main ? "Score " + std::to_string(record) : "Best " + std::to_string(best);
  SetUsable(nextButton, won && main);
  if (nextButton) nextButton->gameObject()->SetActive(main);  // an endless mode has no next game
  // A level's replay is paid; an endless mode is played again for nothing.
  const bool affordable = Settings::GetCrystals() >= 200;
  SetUsable(restartButton, !main || affordable);
  if (restartButton) {
    engine::GameObject* replay = restartButton->gameObject();
    if (auto* label = replay->FindChild("Label")) label->GetComponent<engine::Text>()->text = main ? "Replay" : "Play again";
    for (const char* price : {"Price", "Crystal"})
      if (auto* part = replay->FindChild(price)) part->SetActive(main);
  }
  if (replayHint) replayHint->SetActive(main && !affordable);
  const int earned = main && won ? Game::StarsFor(record, currentGame->MaxPoint()) : 0;
  for (size_t i = 0; i < earnedStars.size(); ++i) {
    if (!earnedStars[i]) continue;
    earnedStars[i]->gameObject()->SetActive(main);
    earnedStars[i]->color = static_cast<int>(i) < earned ? kStarLit : engine::Color{0.2f, 0.25f, 0.4f, 1};
  }
}

void TouchScript::ShowDragHint(bool shown) {
  hintClock_ = 0;
  hintWanted_ = shown;
  MoveDragHint();
}

void TouchScript::MoveDragHint() {
  if (!dragHint) return;
  // Out of the way while the player aims.
  dragHint->SetActive(hintWanted_ && !onClick);
  if (!dragHint->activeSelf() || !startBall) return;
  // A press on the ball, a drag up and to the right, a moment at the end; and again.
  constexpr float kRest = 0.35f, kDrag = 1.1f, kHold = 0.45f;
  constexpr engine::Vector3 kDragBy{0.9f, 2.6f, 0};
  hintClock_ = std::fmod(hintClock_ + engine::Time::unscaledDeltaTime(), kRest + kDrag + kHold);
  const float t = std::clamp((hintClock_ - kRest) / kDrag, 0.0f, 1.0f);
  const float eased = t * t * (3 - 2 * t);
  dragHint->localPosition = startBall->localPosition + kDragBy * eased;
}

void TouchScript::ShowBallCount() {
  // Survival fire has no count.
  const bool counted = currentGame && currentGame->type != GameTypes::Survive;
  if (!ballCountLabel) return;
  ballCountLabel->text = counted ? std::string("x").append(std::to_string(VolleySize())) : "";
  // Over the launcher, but never past the screen's edge when the launcher stands by a wall.
  engine::GameObject* label = ballCountLabel->gameObject();
  engine::GameObject* launcher = label->Parent();
  if (!launcher || launcher->localScale.x == 0) return;
  constexpr float kInside = 2.45f;
  const float x = launcher->localPosition.x;
  label->localPosition.x = (std::clamp(x, -kInside, kInside) - x) / launcher->localScale.x;
}

int TouchScript::VolleySize() const { return Settings::GetBallCount() + extraBalls_; }

TouchScript::ModeFrame TouchScript::FrameOf(GameTypes type) const {
  if (type == GameTypes::Survive) {
    // The frame is sized so that a spawn shows whole between the walls of a 9:16 screen; on a
    // narrower one it shrinks with the screen, as the level grid's blocks do.
    ModeFrame frame = surviveFrame;
    const float narrower = std::min(1.0f, static_cast<float>(engine::Screen::width()) * 16 /
                                              (9 * static_cast<float>(std::max(1, engine::Screen::height()))));
    frame.position = frame.position * narrower;
    frame.scale *= narrower;
    return frame;
  }
  if (type != GameTypes::Classic) return sceneFrame_;
  // Classic's left edge stays where level rows start, the screen's left edge, whatever its width.
  ModeFrame frame = classicFrame;
  const engine::GameObject* area = gameObject()->Parent();
  if (engine::Camera* camera = engine::Camera::main(); camera && area && area->localScale.x != 0) {
    const float left = camera->ScreenToWorldPoint({0, 0, 0}).x / area->localScale.x;
    frame.position.x = (1 - frame.scale) * left;
  }
  return frame;
}

void TouchScript::ApplyFrame(GameTypes type) {
  const ModeFrame frame = FrameOf(type);
  gameObject()->localPosition = frame.position;
  gameObject()->localScale = {frame.scale, frame.scale, 1};
}

void TouchScript::DestroyAllBalls() {
  for (const auto& ball : engine::GameObject::FindGameObjectsWithTag("Ball")) engine::Destroy(ball);
}
