#pragma once
// The pieces of the demo board: numbered blocks, the extra-ball pick-up and the balls.
#include "platform/core/Math.h"
#include "platform/scene/Component.h"

namespace demo {

class DemoBlock : public engine::Behaviour<DemoBlock> {
 public:
  int health = 1;
  engine::Color tint{1, 1, 1, 1};  // the colour its burst takes

  void SetHealth(int value);
  void OnContact(const engine::GameObjectPtr& other) override;
  bool HandleMessage(const std::string& method, int argument) override;
  void ReadFields(engine::FieldReader& fields) override;

 private:
  engine::Routine Punch();
  bool punching_ = false;
  engine::Vector3 rest_{1, 1, 1};
};

class DemoItem : public engine::Behaviour<DemoItem> {
 public:
  void Update() override;
  void OnContact(const engine::GameObjectPtr& other) override;

 private:
  float phase_ = 0;
};

class DemoBall : public engine::Behaviour<DemoBall> {
 public:
  float speed = 10;
  void Update() override;

 private:
  float age_ = 0;
};

}  // namespace demo
