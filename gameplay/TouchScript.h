#pragma once
// The play controller: the one component (on "Background") that runs the current game.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/Math.h"
#include "platform/input/Input.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"

class Game;
class AdsScript;
namespace engine {
class Image;
class LineRenderer;
class Slider;
class Text;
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

  static std::vector<engine::GameObjectPtr>& Balls() { return balls; }
  static bool FirstEnter() { return firstEnter; }
  static void SetFirstEnter(bool value) { firstEnter = value; }
  const std::shared_ptr<Game>& CurrentGame() const { return currentGame; }
  bool InAction() const { return inAction; }
  static std::vector<engine::GameObjectPtr>& GetBalls() { return balls; }
  static engine::GameObjectPtr GetStartBall() { return startBall; }

  // Makes `game` the current one with a fresh score and multiplier.
  void StartGame(std::shared_ptr<Game> game);
  // One more block destroyed during this volley.
  static void CollisionCounterIncreaser();

  void ReadFields(engine::FieldReader& fields) override;
  // The facade must not keep a controller that is gone.
  void OnDestroy() override;
};
