#pragma once
// A small notice that stays on screen, over the menus and the play field, while the progress
// cannot be saved ("Progress can't be saved: the disk is full"). The game goes on; the save is
// tried again every few seconds, so the notice leaves once space or the disk returns.
#include <optional>
#include <string>

#include "platform/scene/Routine.h"

#include "platform/scene/Component.h"

namespace engine {
enum class StoreFault;
}

class SaveNotice : public engine::Behaviour<SaveNotice> {
 public:
  float retrySeconds = 5;

  void Awake() override;
  void Start() override { Show(); }
  void OnDestroy() override;
  void ReadFields(engine::FieldReader& fields) override;

  static std::string Message(engine::StoreFault fault);

 private:
  void Show();
  engine::Routine Retry();
  bool retrying = false;
};
