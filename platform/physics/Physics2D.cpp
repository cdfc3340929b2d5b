#include "platform/physics/Physics2D.h"

namespace engine {
namespace {
Physics2D* current = nullptr;
}
struct Physics2D::Impl {};
Physics2D::Physics2D() : impl_(std::make_unique<Impl>()) { current = this; }
Physics2D::~Physics2D() {
  if (current == this) current = nullptr;
}
Physics2D* Physics2D::Current() { return current; }
void Physics2D::Step(float) {}
}  // namespace engine
