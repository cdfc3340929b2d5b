#pragma once
// Keeps the leaderboard's rows to the places in view and a screen's worth on each side: after
// every frame's scrolling, rows that left that window are filled anew for the places that came
// into it (ButtonCreator::ShowRatingRowsInView). On "RatingContent".
#include "platform/scene/Component.h"

class RatingRowWindow : public engine::Behaviour<RatingRowWindow> {
 public:
  void LateUpdate() override;
};
