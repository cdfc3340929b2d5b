#include "online/RatingEmptyState.h"

#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"
#include "online/FireBaseIntegration.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/ui/Text.h"

REGISTER_COMPONENT(RatingEmptyState);

void RatingEmptyState::LateUpdate() {
  if (!face) return;
  // Between a press and its rebuild the table is briefly empty; the face waits for the build.
  const bool built = ButtonCreator::ratingTable && ButtonCreator::ratingTable == ButtonActions::RatingContentTable();
  const bool empty = !built || ButtonCreator::ratingShown.rows == 0;
  if (face->activeSelf() != empty) face->SetActive(empty);
  if (!empty || !message) return;
  const std::string& wanted = FireBaseIntegration::AwaitingTop(ButtonCreator::ratingShown.category) ? loadingText
                              : FireBaseIntegration::Snapshot()                                      ? emptyText
                                                                                                     : offlineText;
  if (message->text != wanted) message->text = wanted;
}

void RatingEmptyState::ReadFields(engine::FieldReader& fields) {
  fields.ReadObject("face", face);
  fields.ReadComponent("message", message);
  fields.Read("emptyText", emptyText);
  fields.Read("offlineText", offlineText);
  fields.Read("loadingText", loadingText);
}
