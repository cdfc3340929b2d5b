#include "board/GameBlock.h"

#include <algorithm>
#include <stdexcept>

#include "board/BlocksTypes.h"
#include "board/Game.h"
#include "board/GameColors.h"
#include "board/LevelText.h"
#include "gameplay/TouchScript.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Resources.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(GameBlock);

GameBlock::GameBlock(int32_t h, std::string t, engine::Vector3 p) : health(h), type(std::move(t)), position(p) {}

GameBlock::GameBlock(const GameBlock& other)
    : engine::Behaviour<GameBlock>(other),
      health(other.health),
      type(other.type),
      position(other.position),
      numberSize(other.numberSize),
      numberCorner(other.numberCorner),
      particleSystem(other.particleSystem) {}

std::string GameBlock::GetBlockType(const std::string& str_type) {
  std::optional<int32_t> kind = ParseBlocksType(str_type);
  if (!kind) throw std::invalid_argument("\"" + str_type + "\" names no block kind");
  if (*kind >= 1 && *kind <= 6) return kBlockTemplates[*kind];
  return kBlockTemplates[static_cast<int32_t>(BlocksTypes::s)];
}

namespace {

// Numbers of up to this many characters fill the block at the template's size; longer ones are
// drawn smaller so that they stay inside it.
constexpr size_t kCharactersAtFullSize = 3;

void ShowNumber(engine::TextMesh& text, int32_t health, float fullSize) {
  text.text = std::to_string(health);
  const size_t length = text.text.size();
  text.characterSize = length > kCharactersAtFullSize
                           ? fullSize * static_cast<float>(kCharactersAtFullSize) / static_cast<float>(length)
                           : fullSize;
}

}  // namespace

engine::Vector2 GameBlock::TriangleNumberBox(size_t characters, float squareSize) {
  // The box stands in the right-angled corner: its width and height together fit the legs.
  const float lineUnits = kDigitWidth * static_cast<float>(characters) + 1;
  const float size = std::min(squareSize, kTriangleLeg / lineUnits * kTriangleMargin);
  return {kDigitWidth * static_cast<float>(characters) * size, size};
}

namespace {

// A triangle's number as large as its inner box allows, placed in the box's middle.
void ShowTriangleNumber(engine::TextMesh& text, engine::GameObject& holder, int32_t health, float squareSize,
                        engine::Vector2 corner) {
  text.text = std::to_string(health);
  const engine::Vector2 box = GameBlock::TriangleNumberBox(text.text.size(), squareSize);
  text.characterSize = box.y;
  const float inX = corner.x > 0 ? -1.0f : 1.0f, inY = corner.y > 0 ? -1.0f : 1.0f;
  holder.localPosition.x = corner.x + inX * box.x / 2;
  holder.localPosition.y = corner.y + inY * box.y / 2;
}

}  // namespace

void GameBlock::SetBlock(engine::GameObject* b, int32_t incomeHealth, const std::string& t) {
  health = incomeHealth;
  type = t;
  block = b;
  healthText = b && b->ChildCount() > 0 ? b->GetChild(0)->GetComponent<engine::TextMesh>() : nullptr;
  particleSystem = engine::Resources::LoadTemplate("Prefabs/Particle System");
  if (healthText) {
    numberSize = healthText->characterSize;
    const engine::Vector3 at = healthText->gameObject()->localPosition;
    const std::optional<int32_t> kind = ParseBlocksType(t);
    if (kind == static_cast<int32_t>(BlocksTypes::t) || kind == static_cast<int32_t>(BlocksTypes::T))
      numberCorner = engine::Vector2{at.x < 0 ? -kTriangleLeg / 2 : kTriangleLeg / 2, at.y < 0 ? -kTriangleLeg / 2 : kTriangleLeg / 2};
    Number(*healthText);
  }
  script = Settings::GetTouchScript();
}

void GameBlock::Number(engine::TextMesh& text) const {
  // A square block's number size fits a triangle's corner only for one digit: the others are fitted.
  if (numberCorner) ShowTriangleNumber(text, *text.gameObject(), health, kSquareNumberSize, *numberCorner);
  else ShowNumber(text, health, numberSize);
}

void GameBlock::TakeDamage(int32_t point) {
  engine::GameObject* self = block ? block : gameObject();
  if (!self) return;
  health = LevelText::WrapAdd(health, LevelText::WrapMul(point, -1));

  if (health >= 1) {
    if (self->ChildCount() > 0)
      if (auto* text = self->GetChild(0)->GetComponent<engine::TextMesh>()) Number(*text);
    if (engine::GameObject* image = self->FindChild("Image"))
      if (auto* renderer = image->GetComponent<engine::SpriteRenderer>())
        renderer->sprite = Settings::GetColors().GetBlockSprite(type, health);
    return;
  }

  // Asked afresh: the cached controller may have gone with its scene.
  TouchScript* controller = Settings::GetTouchScript();
  Game* game = controller ? controller->currentGame.get() : nullptr;
  bool removed = game && game->Blocks() && game->Blocks()->TryRemove(self->GetInstanceID());
  // Not in the map: an earlier message of this frame has already killed it. Survive destroys it
  // all the same.
  if (!removed && !(game && game->type == GameTypes::Survive)) return;

  if (controller && controller->inAction) controller->CollisionCounterIncreaser();
  if (particleSystem) engine::Destroy(engine::Instantiate(particleSystem, self->Position()), 0.25f);
  engine::Destroy(self);
}

bool GameBlock::HandleMessage(const std::string& method, int argument) {
  if (method != "TakeDamage") return false;
  TakeDamage(argument);
  return true;
}
