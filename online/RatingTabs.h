#pragma once
// Marks the leaderboard's category button whose ranking the table shows. The buttons are the
// active ones under this object, in hierarchy order, one for each of kCategories, as the menu
// wires them.
#include <array>
#include <optional>
#include <string>

#include "platform/core/Math.h"
#include "platform/scene/Component.h"

class RatingTabs : public engine::Behaviour<RatingTabs> {
 public:
  static constexpr std::array<const char*, 7> kCategories{"mainGame", "stars",   "clasic", "survive",
                                                          "gravity",  "forever", "h100"};

  // The button's image and the colour of its label, chosen and not.
  engine::Color selectedColor{1, 1, 1, 1};
  engine::Color normalColor{1, 1, 1, 0.14f};
  engine::Color selectedLabel{0.04f, 0.16f, 0.35f, 1};
  engine::Color normalLabel{1, 1, 1, 1};

  void LateUpdate() override;
  void ReadFields(engine::FieldReader& fields) override;

 private:
  std::optional<std::string> painted_;  // the category last marked
};
