#pragma once
// The face of an empty leaderboard: shown while the table's last build gave it no rows, saying
// whether the category's top is on its way, nothing of the online database has arrived, or it
// holds no players.
#include <string>

#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"

namespace engine {
class Text;
}

class RatingEmptyState : public engine::Behaviour<RatingEmptyState> {
 public:
  engine::GameObjectPtr face;
  engine::Text* message = nullptr;
  std::string emptyText = "No players yet.";
  std::string offlineText = "Not connected.";
  std::string loadingText = "Loading the board...";

  void LateUpdate() override;
  void ReadFields(engine::FieldReader& fields) override;
};
