/*
 * Reads a message's value back by kind: each getter looks only for its own alternative of the
 * variant, so a wrong kind gives an empty value instead of an exception.
 */
#include "platform/scene/MessageArgument.h"

#include "platform/scene/GameObject.h"

namespace engine {

MessageArgument::MessageArgument(GameObject* object)
    : value_(object ? object->weak_from_this() : std::weak_ptr<GameObject>()) {}

int MessageArgument::Number() const {
  const int* n = std::get_if<int>(&value_);
  return n ? *n : 0;
}

const std::string& MessageArgument::Text() const {
  // Static, because the caller gets a reference that must outlive this call.
  static const std::string none;
  const std::string* t = std::get_if<std::string>(&value_);
  return t ? *t : none;
}

std::shared_ptr<GameObject> MessageArgument::Object() const {
  const auto* o = std::get_if<std::weak_ptr<GameObject>>(&value_);
  if (!o) return nullptr;
  auto object = o->lock();
  // Someone may still hold a destroyed object, so lock() alone is not enough.
  return Exists(object) ? object : nullptr;
}

bool MessageArgument::operator==(const MessageArgument& other) const {
  if (kind() != other.kind()) return false;
  switch (kind()) {
    case Kind::Number: return Number() == other.Number();
    case Kind::Text: return Text() == other.Text();
    case Kind::Object: return Object() == other.Object();
  }
  return false;
}

}  // namespace engine
