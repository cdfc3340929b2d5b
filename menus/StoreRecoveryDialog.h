#pragma once
// Tells the player, once, that the save file was damaged: what was recovered of it and where the
// old file is kept. Shown at start when the progress facade holds the news of a recovery; its OK
// button ("CloseStoreRecovery") closes it for good.
#include <string>

#include "platform/scene/Component.h"

class SavedProgress;
namespace engine {
struct StoreRecovery;
}

class StoreRecoveryDialog : public engine::Behaviour<StoreRecoveryDialog> {
 public:
  void Start() override;
  bool HandleMessage(const std::string& method, const engine::MessageArgument& argument) override;

  // The dialog's title and body for that news.
  static std::string Title(bool recordLoaded);
  static std::string Body(const engine::StoreRecovery& news, bool recordLoaded, const SavedProgress& progress);
};
