#include "board/BlockGenerator.h"

#include <cmath>
#include <stdexcept>

#include "board/GameBlock.h"
#include "board/GameColors.h"
#include "platform/core/Log.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"
#include "progress/Settings.h"

namespace {
// A gap's share of a block at 9:16 (0.0015 beside 0.51).
constexpr float kGapShare = 0.003f;

// A detached copy of the kind's template: it is placed before it joins the scene, so its
// collider starts where the block stands.
engine::GameObjectPtr Copy(const std::string& type) {
  const std::string path = GameBlock::GetBlockType(type);
  engine::GameObjectPtr original = engine::Resources::LoadTemplate(path);
  if (!original) throw std::runtime_error("the template " + path + " cannot be loaded");
  return original->CloneTree();
}

void Place(const engine::GameObjectPtr& copy, engine::GameObject* parent) {
  engine::Scene* scene = parent && parent->GetScene() ? parent->GetScene() : engine::Scene::Current();
  if (!scene) throw std::runtime_error("blocks need a scene");
  scene->Adopt(copy, parent);
}

// Blocks get their component and their sprite; items keep what their template shows.
engine::GameObjectPtr Finish(const engine::GameObjectPtr& copy, const std::string& type, int32_t health,
                             bool spriteFailureIsError) {
  if (!copy->CompareTag("Block")) return copy;
  copy->AddComponent<GameBlock>()->SetBlock(copy.get(), health, type);
  try {
    auto* renderer = copy->GetChild(1)->GetComponent<engine::SpriteRenderer>();
    if (!renderer) throw std::runtime_error(copy->name + "'s child 1 has no SpriteRenderer");
    renderer->sprite = Settings::GetColors().GetBlockSprite(type, health);
  } catch (const std::exception& e) {
    const std::string line = "block sprite not set: " + std::string(e.what());
    spriteFailureIsError ? engine::Log::Error(line) : engine::Log::Info(line);
  }
  return copy;
}
}  // namespace

engine::GameObjectPtr BlockGenerator::CreateBlock(engine::GameObject* parent, const std::string& type, int32_t health,
                                                  engine::Vector3 startPosition, int32_t row, int32_t col) {
  engine::GameObjectPtr copy = Copy(type);
  const float x = startPosition.x;
  // Shrink once when eleven blocks would be wider than the screen. Where that is not enough (a
  // screen narrower than 9:16, as a tall phone's), shrink until eleven fit with the narrow gap
  // they have at 9:16: past that the gap would turn into an overflow off the right edge.
  if (2.0f * x + 11.0f * copy->localScale.x > 0.0f) copy->localScale = copy->localScale - engine::Vector3{0.025f, 0.025f, 0};
  if (2.0f * x + 11.0f * copy->localScale.x > 0.0f) {
    // b = 0.1 (-2x - 11 s) = kGapShare s, solved for s.
    const float fitted = -0.2f * x / (1.1f + kGapShare);
    copy->localScale = {fitted, copy->localScale.y * fitted / copy->localScale.x, copy->localScale.z};
  }
  const float sx = copy->localScale.x, sy = copy->localScale.y;
  const float b = std::fabs((2.0f * x + 11.0f * sx) * 0.1f);
  copy->localPosition = {x - 0.5f * b + (static_cast<float>(col) + 0.5f) * (sx + b),
                         3.7f - b - sy * static_cast<float>(row), 0.0f};
  Place(copy, parent);
  return Finish(copy, type, health, true);
}

engine::GameObjectPtr BlockGenerator::CreateBlock(engine::GameObject* parent, const std::string& type, int32_t health,
                                                  engine::Vector3 position, int32_t /*rotation*/) {
  engine::GameObjectPtr copy = Copy(type);
  copy->localPosition = position + copy->localScale / 2.0f;
  Place(copy, parent);
  return Finish(copy, type, health, false);
}
