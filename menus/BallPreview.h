#pragma once
// Shows on its object's Image the ball the player plays with, as the progress chooses it
// (the first-run ball, a bought skin, or the default when none is chosen), and follows every
// change of it.
#include <string>

#include "platform/scene/Component.h"

class BallPreview : public engine::Behaviour<BallPreview> {
 public:
  void OnEnable() override { Show(); }
  void LateUpdate() override { Show(); }

 private:
  void Show();
  std::string shown_;
  bool once_ = false;
};
