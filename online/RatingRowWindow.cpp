#include "online/RatingRowWindow.h"

#include "menus/ButtonCreator.h"
#include "platform/scene/ComponentRegistry.h"

REGISTER_COMPONENT(RatingRowWindow);

void RatingRowWindow::LateUpdate() {
  // Only the table the rows were built in; another scene's table has none of them.
  if (ButtonCreator::ratingTable.get() == gameObject()) ButtonCreator::ShowRatingRowsInView();
}
