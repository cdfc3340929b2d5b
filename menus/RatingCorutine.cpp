// The leaderboard's rebuild, a routine of the menu controller.
#include <string>

#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"

engine::Routine ButtonActions::RatingCorutine(std::string type) {
  ButtonCreator::RemoveRatingPanels();
  // The rows just removed go at the end of this frame; the new ones must not meet them. The
  // next frame is enough: a longer wait is a blank board the player looks at.
  co_await engine::NextFrame{};
  ButtonCreator::GetRatingPanels(type);
  // The first press to get here has built its table; presses still waiting would rebuild it.
  StopRoutine("RatingCorutine");
}
