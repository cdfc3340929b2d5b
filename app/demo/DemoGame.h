#pragma once
// The demo: drag to aim from the launcher, release to fire a volley; balls bounce off the
// walls and the numbered blocks, which count down and burst; when every ball is back the rows
// move down and a new one comes in at the top.
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/LineRenderer.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Text.h"

namespace demo {

class DemoGame : public engine::Behaviour<DemoGame> {
 public:
  int columns = 7;
  int startRows = 4;
  int startBalls = 6;
  float ballSpeed = 10;
  float topY = 3.85f;     // upper edge of the first row
  float launchY = -4.1f;  // where the launcher ball rests
  float halfWidth = 2.8125f;
  float bottomY = -4.3f;  // a ball below this is back
  std::string blockTemplate = "Demo/Block";
  std::string hexagonTemplate = "Demo/Hexagon";
  std::string itemTemplate = "Demo/AddBall";
  std::string ballTemplate = "Demo/Ball";
  std::string burstTemplate = "Demo/Burst";

  static DemoGame* Current();

  float Cell() const { return 2 * halfWidth / static_cast<float>(columns); }
  void AddScore(int points);
  void AddBall();
  void BallReturned(engine::GameObject& ball);
  // A burst of sparks with its pop; count 0 keeps the template's.
  void Burst(engine::Vector3 at, engine::Color color, int count);
  bool Muted() const { return muted_; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  bool HandleMessage(const std::string& method, int argument) override;
  void ReadFields(engine::FieldReader& fields) override;

 private:
  enum class Phase { Ready, Firing, Flying, Advancing };
  engine::Routine Volley(engine::Vector2 direction);
  engine::Routine Advance();
  void NewBoard();
  void SpawnRow(int row, bool grow);  // grow: starts small, for Advance to grow in
  void ShowCounts();
  bool AimAt(engine::Vector2 screen, engine::Vector2& direction) const;

  engine::GameObjectPtr launcher_;
  engine::LineRenderer* aim_ = nullptr;
  engine::Text* roundText_ = nullptr;
  engine::Text* scoreText_ = nullptr;
  engine::Text* bestText_ = nullptr;
  engine::GameObjectPtr hint_;
  bool muted_ = false;

  Phase phase_ = Phase::Ready;
  bool aiming_ = false;
  int balls_ = 0, extraBalls_ = 0, inFlight_ = 0, launched_ = 0;
  int score_ = 0, best_ = 0, turn_ = 0, round_ = 1;
  bool returnedFirst_ = false;
  float nextX_ = 0;
  std::vector<engine::GameObjectPtr> board_;
};

}  // namespace demo
