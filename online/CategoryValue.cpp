#include "online/CategoryValue.h"

#include <memory>

#include "board/Game.h"
#include "progress/SavedProgress.h"

namespace {

int32_t RecordOf(const std::shared_ptr<Game>& game) { return game ? game->Record() : 0; }

}  // namespace

int32_t CategoryValue(const SavedProgress& record, std::string_view type, std::string_view openedLevelsKey) {
  if (type == openedLevelsKey) return record.mainOpenedGamesCount;
  if (type == "clasic") return RecordOf(record.clasic);
  if (type == "survive") return RecordOf(record.survive);
  if (type == "gravity") return RecordOf(record.gravity);
  if (type == "forever") return RecordOf(record.forever);
  if (type == "h100") return RecordOf(record.h100);
  return record.stars;
}
