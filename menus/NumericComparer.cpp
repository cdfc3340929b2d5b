#include "menus/NumericComparer.h"

#include "menus/StringLogicalComparer.h"

using engine::Resources;

namespace {

const Resources::NamedText* AsText(const std::any& value) {
  if (const auto* text = std::any_cast<Resources::NamedText>(&value)) return text;
  if (const auto* pointer = std::any_cast<const Resources::NamedText*>(&value)) return *pointer;
  if (const auto* pointer = std::any_cast<Resources::NamedText*>(&value)) return *pointer;
  return nullptr;
}

}  // namespace

int NumericComparer::Compare(const std::any& x, const std::any& y) const {
  const auto* a = AsText(x);
  const auto* b = AsText(y);
  if (!a || !b) return -1;
  return StringLogicalComparer::Compare(a->name, b->name);
}
