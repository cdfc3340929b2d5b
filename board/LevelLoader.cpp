#include <stdexcept>
#include <string>
#include <vector>

#include "board/BlockGenerator.h"
#include "board/Game.h"
#include "board/GameBlock.h"
#include "board/LevelText.h"
#include "platform/core/Log.h"
#include "platform/core/Screen.h"
#include "platform/render/Camera.h"
#include "platform/scene/Scene.h"
#include "progress/Settings.h"

std::pair<int32_t, std::string> Game::CutCharachteristics(std::string_view text) {
  std::ostringstream& builder = Settings::GetStringBuilder();
  builder.str("");
  builder.clear();
  if (text.size() > 1) builder << text.substr(1);
  return {LevelText::ParseHealth(builder.str()), std::string(text.substr(0, 1))};
}

namespace {
// One filled cell of a level, read and judged before anything is built.
struct PlannedCell {
  int32_t row, col;
  std::string kind;
  int32_t health;
  bool block;  // filed in the block map; otherwise in the item list
};
}  // namespace

bool Game::LoadLevelFromFile(char separator, int /*skip*/, const char* /*encoding*/) {
  blocks = std::make_shared<BlockMap>();
  items = std::make_shared<ItemList>();
  const int32_t previousMaxPoint = maxPoint;
  maxPoint = 0;
  std::vector<engine::GameObjectPtr> created;
  try {
    engine::GameObjectPtr area = engine::GameObject::Find("GameArea");
    if (!area) throw std::runtime_error("there is no active GameArea");
    if (area->ChildCount() == 0) throw std::runtime_error("GameArea has no child to hold the blocks");
    engine::Camera* camera = engine::Camera::main();
    if (!camera) throw std::runtime_error("there is no main camera");
    const engine::Vector3 corner = camera->ScreenToWorldPoint({static_cast<float>(engine::Screen::width()), 0, 0});
    const engine::Vector3 start = -corner / area->localScale.x;
    engine::GameObject* parent = area->GetChild(0);

    // The whole text is judged first: a level refused for a bad cell near its end has built
    // nothing that would have to be taken down again.
    std::vector<PlannedCell> plan;
    const auto rows = LevelText::Split(fileText, '\n');
    for (size_t r = 0; r < rows.size(); ++r) {
      const auto cells = LevelText::Split(rows[r], separator);
      for (size_t c = 0; c < cells.size(); ++c) {
        const std::string_view cell = cells[c];
        if (!LevelText::IsFilled(cell)) continue;
        auto [health, kind] = CutCharachteristics(cell);
        bool block = false;
        switch (cell.front()) {
          case 's':
          case 't':
          case 'T':
          case 'h':
            block = true;
            break;
          case 'b':
          case 'd':
          case 'l':
            break;
          default:
            // A digit reads as a kind number, but a level has no place to file what it would
            // build: it builds nothing. Any other character names no kind and refuses the level.
            GameBlock::GetBlockType(kind);
            engine::Log::Info("incorrect value");
            continue;
        }
        plan.push_back({static_cast<int32_t>(r), static_cast<int32_t>(c), std::move(kind), health, block});
      }
    }

    int32_t k = 1;
    for (const PlannedCell& cell : plan) {
      engine::GameObjectPtr object = BlockGenerator::CreateBlock(parent, cell.kind, cell.health, start, cell.row, cell.col);
      created.push_back(object);
      if (cell.block) {
        blocks->TryAdd(object->GetInstanceID(), object);
        maxPoint = LevelText::WrapAdd(maxPoint, LevelText::WrapMul(LevelText::WrapMul(k, cell.health), 10) / 4);
        k = LevelText::WrapAdd(k, 1);
      } else {
        items->push_back(object);
      }
    }
  } catch (const std::exception& e) {
    // Half a board would be a game that can be neither won nor lost as intended.
    for (const auto& object : created)
      if (engine::Scene* scene = object->GetScene()) scene->DestroyImmediate(object);
    blocks = std::make_shared<BlockMap>();
    items = std::make_shared<ItemList>();
    maxPoint = previousMaxPoint;
    engine::Log::Error("level " + std::to_string(level) + " cannot be loaded: " + e.what());
    return false;
  }
  return true;
}
