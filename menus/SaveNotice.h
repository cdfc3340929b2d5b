#pragma once
// A small notice that stays on screen, over the menus and the play field, while the progress
// cannot be saved ("Progress can't be saved: the disk is full"). The game goes on; the save is
// tried again every few seconds, so the notice leaves once space or the disk returns.
// Placed as the scene sets it in the menus; during play above the launcher.
#include <optional>
#include <string>

#include "platform/core/Math.h"
#include "platform/scene/Routine.h"

#include "platform/scene/Component.h"

namespace engine {
enum class StoreFault;
}

class SaveNotice : public engine::Behaviour<SaveNotice> {
 public:
  float retrySeconds = 5;

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;
  void ReadFields(engine::FieldReader& fields) override;

  static std::string Message(engine::StoreFault fault);

 private:
  void Show();
  engine::Routine Retry();
  bool retrying = false;
  // Below the menu's header; during play above the launcher, clear of the board's top rows and
  // of the play field's header with its pause button.
  struct Placement {
    engine::Vector2 anchorMin, anchorMax, offsetMin, offsetMax;
  };
  Placement inMenus{};
  std::optional<bool> placedForPlay;
};
