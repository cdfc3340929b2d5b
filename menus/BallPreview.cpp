#include "menus/BallPreview.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/ui/Image.h"
#include "progress/Settings.h"

REGISTER_COMPONENT(BallPreview);

void BallPreview::Show() {
  // The chosen name is cheap to compare; the picture is only looked up when it changed.
  const std::string& chosen = Settings::GetProgress().userBallName;
  if (once_ && chosen == shown_) return;
  auto* image = gameObject()->GetComponent<engine::Image>();
  if (!image) return;
  image->sprite = Settings::GetBall();
  shown_ = Settings::GetProgress().userBallName;
  once_ = true;
}
