// An endless game put aside and taken up again: what is kept of it, when, and the question at
// the next start.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "board/BlockGenerator.h"
#include "board/Game.h"
#include "board/GameBlock.h"
#include "gameplay/MoveBlock.h"
#include "gameplay/TouchScript.h"
#include "menus/ButtonActions.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

namespace {

constexpr const char* kDialogName = "ResumeDialog";

void CloseDialog() {
  if (engine::Scene* scene = engine::Scene::Current())
    if (engine::GameObject* open = scene->FindPath(kDialogName)) engine::Destroy(open);
}

std::string Played(const EndlessGameState& state) {
  if (state.mode == GameTypes::Classic) return "Score " + std::to_string(state.score) + " · Turn " + std::to_string(state.turn);
  const int seconds = static_cast<int>(state.seconds);
  char time[32];
  std::snprintf(time, sizeof time, "%d:%02d", seconds / 60, seconds % 60);
  return "Score " + std::to_string(state.score) + " · " + time + " survived";
}

void Drop(const std::string& why) {
  engine::Log::Error("The endless game put aside is dropped: " + why);
  Settings::SetStoredValueWithRecord(EndlessGameState::kStoreKey, std::nullopt);
  Settings::SaveRecord();
}

}  // namespace

EndlessGameState TouchScript::CaptureEndlessGame() const {
  EndlessGameState state;
  state.mode = currentGame->type;
  state.score = record;
  state.turn = turn_;
  state.seconds = playSeconds_;
  state.extraBalls = extraBalls_;
  if (startBall) state.launcher = startBall->localPosition;
  state.nextSpawn = std::max(0.0f, kSurvivePeriod - sinceSpawn_);
  auto add = [&](const engine::GameObjectPtr& piece, int32_t health) {
    const auto kind = piece->CompareTag("Block") ? piece->GetComponent<GameBlock>() : nullptr;
    const std::string letter = kind ? kind->Type() : piece->CompareTag("AddBall") ? "b" : piece->CompareTag("LineBlock") ? "l" : "d";
    state.pieces.push_back({letter, health, piece->localPosition, piece->localScale});
  };
  if (currentGame->Blocks())
    for (const auto& block : currentGame->Blocks()->Values())
      if (auto* b = engine::Exists(block) ? block->GetComponent<GameBlock>() : nullptr; b && b->Health() >= 1)
        add(block, b->Health());
  if (currentGame->Items())
    for (const auto& item : *currentGame->Items())
      if (engine::Exists(item)) add(item, 0);
  state.random = engine::Random::State();
  return state;
}

void TouchScript::KeepEndlessGame() {
  if (!playing_ || resuming_ || !currentGame) return;
  // A Classic volley in flight is not at rest: the state of its turn's start stays.
  const GameTypes type = currentGame->type;
  if (!(type == GameTypes::Survive || (type == GameTypes::Classic && !VolleyInPlay()))) return;
  Settings::SetStoredValueWithRecord(EndlessGameState::kStoreKey, CaptureEndlessGame().ToJson());
  Settings::SaveRecord();
}

bool TouchScript::FitsTheBoard(const EndlessGameState& state) const {
  engine::GameObject* area = gameObject()->Parent();
  engine::GameObject* left = area ? area->FindChild("Left") : nullptr;
  engine::GameObject* right = area ? area->FindChild("Right") : nullptr;
  engine::GameObject* top = area ? area->FindChild("Top") : nullptr;
  engine::GameObject* bottom = area ? area->FindChild("Bottom") : nullptr;
  if (!left || !right || !top || !bottom) return false;
  // The walls' inner edges, in the play area's units ("Left" may stand on the right).
  float x0 = left->localPosition.x + left->localScale.x / 2, x1 = right->localPosition.x - right->localScale.x / 2;
  if (x0 > x1) {
    x0 = right->localPosition.x + right->localScale.x / 2;
    x1 = left->localPosition.x - left->localScale.x / 2;
  }
  // A Classic turn can end with a block in the bottom edge, the game lost in the next frame:
  // taken up, it ends so at once, its score counted.
  const float y0 = bottom->localPosition.y - bottom->localScale.y / 2, y1 = top->localPosition.y - top->localScale.y / 2;
  auto inside = [&](engine::Vector3 p) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; };
  if (!inside(state.launcher)) return false;
  const ModeFrame frame = FrameOf(state.mode);
  for (const auto& piece : state.pieces) {
    // Survive's blocks only creep in from the spawn circle (drawn a little up and right of it),
    // which at tall window shapes reaches past the side walls.
    const bool fits = state.mode == GameTypes::Survive
                          ? engine::Vector2{piece.position.x, piece.position.y}.Magnitude() <= kSpawnRadius + 1
                          : inside(frame.position + piece.position * frame.scale);
    if (!fits) return false;
  }
  return true;
}

std::optional<EndlessGameState> TouchScript::KeptEndlessGame() {
  const auto text = Settings::GetStoredValue(EndlessGameState::kStoreKey);
  if (!text) return std::nullopt;
  std::string reason;
  auto state = EndlessGameState::FromJson(*text, &reason);
  if (!state) {
    Drop("it cannot be read (" + reason + ")");
    return std::nullopt;
  }
  if (!FitsTheBoard(*state)) {
    Drop("a block or the launcher stands outside the board");
    return std::nullopt;
  }
  return state;
}

void TouchScript::OfferEndlessGame() {
  const auto state = KeptEndlessGame();
  engine::Scene* scene = gameObject()->GetScene();
  if (!state || !scene) return;
  CloseDialog();
  const std::string mode = EndlessGameState::ModeName(state->mode);
  engine::Dialog::Create(*scene, kDialogName, "Resume " + mode + "?",
                         {Played(*state), "Ending it counts its score", "for your " + mode + " best."},
                         {{"Resume", "Resume",
                           [this, kept = *state] {
                             const EndlessGameState game = kept;
                             CloseDialog();
                             ResumeEndlessGame(game);
                           }},
                          {"End", "End game", [this, kept = *state] {
                             const EndlessGameState game = kept;
                             CloseDialog();
                             DeclineEndlessGame(game);
                           }}});
}

void TouchScript::ResumeEndlessGame(const EndlessGameState& state) {
  ButtonActions::ShowPlayArea();
  resuming_ = &state;
  StartGame(std::make_shared<Game>(state.mode, 1, true));
  resuming_ = nullptr;
  engine::Log::Info("The " + EndlessGameState::ModeName(state.mode) + " game put aside goes on at turn " +
                    std::to_string(turn_) + ", score " + std::to_string(record));
}

void TouchScript::RestoreEndlessGame(const EndlessGameState& state) {
  engine::Random::SetState(state.random);
  record = state.score;
  if (slider) slider->value = static_cast<float>(record);
  if (textPoints) textPoints->text = std::to_string(record);
  turn_ = state.turn;
  playSeconds_ = state.seconds;
  extraBalls_ = state.extraBalls;
  if (startBall) startBall->localPosition = state.launcher;
  const bool survive = state.mode == GameTypes::Survive;
  for (const auto& piece : state.pieces) {
    try {
      // Made where it stood (the maker puts a piece half its template's size up and right of the
      // point given), so that its collider never touches the launcher on its way there.
      const engine::GameObjectPtr shape = engine::Resources::LoadTemplate(GameBlock::GetBlockType(piece.kind));
      const engine::Vector3 half = shape ? shape->localScale / 2.0f : engine::Vector3{};
      engine::GameObjectPtr made =
          BlockGenerator::CreateBlock(gameObject(), piece.kind, piece.health, piece.position - half, 0);
      made->localPosition = piece.position;
      made->localScale = piece.scale;
      if (made->CompareTag("Block")) {
        if (survive) made->AddComponent<MoveBlock>();
        currentGame->Blocks()->TryAdd(made->GetInstanceID(), made);
      } else {
        currentGame->Items()->push_back(made);
      }
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("a block of the game put aside could not be made: ") + e.what());
    }
  }
  ShowBallCount();
  if (survive) {
    sinceSpawn_ = kSurvivePeriod - state.nextSpawn;
    StopRoutine("CheckSurvive");
    StartRoutine("CheckSurvive", SpawnEvery(kSurvivePeriod, state.nextSpawn));
  }
}

void TouchScript::DeclineEndlessGame(const EndlessGameState& state) {
  currentGame = std::make_shared<Game>(state.mode, 1, true);
  record = state.score;
  KeepModeBest(state.mode == GameTypes::Survive);
  currentGame.reset();
  record = 0;
  Settings::SetStoredValueWithRecord(EndlessGameState::kStoreKey, std::nullopt);
  Settings::GetStars();
  ButtonActions::UpdateStarsAndCrystalsCount();
  Settings::SaveSettings();
  engine::Log::Info("The " + EndlessGameState::ModeName(state.mode) + " game put aside is ended at score " +
                    std::to_string(state.score));
}
