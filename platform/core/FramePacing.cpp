#include "platform/core/FramePacing.h"

namespace engine {
namespace {
bool requested = false;
}

void FramePacing::RequestFrame() { requested = true; }

bool FramePacing::TakeRequest() {
  const bool was = requested;
  requested = false;
  return was;
}

}  // namespace engine
