#pragma once
// A block on the board: its health, the number it shows, its sprite by health, and its end
// with a short burst when the health runs out.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"

namespace engine {
class SpriteRenderer;
class TextMesh;
}  // namespace engine
class TouchScript;

class GameBlock : public engine::Behaviour<GameBlock> {
 public:
  GameBlock() = default;
  GameBlock(int32_t health, std::string type, engine::Vector3 position);
  // Copies the block's settings; the copy is tied to its own object by SetBlock.
  GameBlock(const GameBlock& other);

  int32_t Health() const { return health; }
  void SetHealth(int32_t value) { health = value; }
  const std::string& Type() const { return type; }
  const engine::Vector3& Position() const { return position; }

  // The template path of a kind given by name or number; numbers that name no item or
  // other block kind give the square block. Throws std::invalid_argument for other text.
  static std::string GetBlockType(const std::string& str_type);

  void SetBlock(engine::GameObject* block, int32_t incomeHealth, const std::string& type);
  void TakeDamage(int32_t point);

  bool HandleMessage(const std::string& method, int argument) override;

  // A triangle's legs and a square's number size, in template units; the width of a digit in
  // lines of text (DejaVu Sans Bold) and the share of the corner's room a number takes.
  static constexpr float kTriangleLeg = 0.9f, kSquareNumberSize = 0.45f;
  static constexpr float kDigitWidth = 0.62f, kTriangleMargin = 0.92f;
  // The width and height of a triangle's number of `characters`: the largest that fits the
  // triangle's inner box, never larger than a square's.
  static engine::Vector2 TriangleNumberBox(size_t characters, float squareSize = kSquareNumberSize);

 private:
  int32_t health = 0;
  engine::SpriteRenderer* blockStyle = nullptr;  // unused: the sprite lives on child "Image"
  std::string type;
  engine::GameObject* block = nullptr;
  engine::Vector3 position;
  engine::TextMesh* healthText = nullptr;
  float numberSize = 0.25f;  // the number's size as the template draws it
  // A triangle's right-angled corner, in its template's units (towards which its number sits);
  // none for the other kinds, whose numbers stay where the template puts them.
  std::optional<engine::Vector2> numberCorner;
  // Shows the health on `text`, fitted to the block's kind.
  void Number(engine::TextMesh& text) const;

  engine::GameObjectPtr particleSystem;
  TouchScript* script = nullptr;
};
