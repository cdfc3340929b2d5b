#pragma once
// One playable game: a main level or one run of an extra mode.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/BlockMap.h"
#include "board/GameTypes.h"
#include "platform/render/Sprite.h"
#include "platform/scene/GameObject.h"

using ItemList = std::vector<engine::GameObjectPtr>;

class Game : public std::enable_shared_from_this<Game> {
 public:
  // A game with every field at its default (level 0, closed): what an empty saved slot reads as.
  Game() = default;
  Game(GameTypes type, int32_t level, bool isOpen);
  // The text's own open flag has no effect: only level 1 starts open.
  Game(GameTypes type, int32_t level, std::string fileText, bool isOpen);

  GameTypes type = GameTypes::Main;
  std::string fileText;

  BlockMap* Blocks() const { return blocks.get(); }
  ItemList* Items() const { return items.get(); }
  bool Finished() const { return finished; }
  void SetFinished(bool value) { finished = value; }
  bool IsOpen() const { return isOpen; }
  // Levels below 2 can never be closed.
  void SetIsOpen(bool value) { isOpen = value || level < 2; }
  int32_t Record() const { return record; }
  int32_t MaxPoint() const { return maxPoint; }
  int32_t Level() const { return level; }
  int32_t Stars() const { return stars; }

  // Same level number; the mode is not compared.
  bool Equals(const Game& other) const { return level == other.level; }
  engine::SpritePtr GetAvatar() const;
  // Keeps the higher score and recomputes the stars from it.
  void SetRecord(int32_t rec);
  // Shows the play area, loads the level and hands the game to the play controller; a level
  // that fails to load, or a game not held by a shared pointer, leaves the menu as it was.
  void StartGame(engine::GameObject* gamePlane, engine::GameObject* menu);
  void SetLevelText(std::string text) { fileText = std::move(text); }
  // Builds the level's blocks and items from `fileText`; returns false (with the error logged,
  // nothing of it left on the board and maxPoint as it was) when the text cannot be loaded.
  bool LoadLevelFromFile(char separator = ';', int skip = 0, const char* encoding = "utf-8");
  void MoveAllBlocks();

  // Stars for a score against a three-star score, by the single-precision bands.
  static int32_t StarsFor(int32_t score, int32_t maxPoint);

  // One step of the board towards the player, in the parent's units (0xBF028F5C).
  static constexpr float kBoardStep = -0.51f;

 private:
  friend struct GameRecordAccess;  // the saved-progress reader and writer

  // A filled cell as (health, kind letter).
  static std::pair<int32_t, std::string> CutCharachteristics(std::string_view text);

  bool isOpen = false;
  bool finished = false;
  int32_t level = 0;
  int32_t stars = 0;
  int32_t record = 0;
  int32_t maxPoint = 0;
  std::shared_ptr<BlockMap> blocks;
  std::shared_ptr<ItemList> items;
};
