#include <stdexcept>

#include "board/BlockGenerator.h"
#include "board/Game.h"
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

    int32_t k = 1;
    const auto rows = LevelText::Split(fileText, '\n');
    for (size_t r = 0; r < rows.size(); ++r) {
      const auto cells = LevelText::Split(rows[r], separator);
      for (size_t c = 0; c < cells.size(); ++c) {
        const std::string_view cell = cells[c];
        if (!LevelText::IsFilled(cell)) continue;
        auto [health, kind] = CutCharachteristics(cell);
        engine::GameObjectPtr object = BlockGenerator::CreateBlock(parent, kind, health, start, static_cast<int32_t>(r),
                                                                   static_cast<int32_t>(c));
        created.push_back(object);
        switch (cell.front()) {
          case 's':
          case 't':
          case 'T':
          case 'h':
            blocks->TryAdd(object->GetInstanceID(), object);
            maxPoint = LevelText::WrapAdd(maxPoint, LevelText::WrapMul(LevelText::WrapMul(k, health), 10) / 4);
            k = LevelText::WrapAdd(k, 1);
            break;
          case 'b':
          case 'd':
          case 'l':
            items->push_back(object);
            break;
          default:
            engine::Log::Info("incorrect value");
            break;
        }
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
