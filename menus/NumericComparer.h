#pragma once
// Orders text resources by their names in natural order, so that the level "10" follows "9".
#include <any>

#include "platform/scene/Resources.h"

class NumericComparer {
 public:
  // A text resource is a Resources::NamedText, held by value or by pointer. Two of them
  // compare by name; anything else gives -1.
  int Compare(const std::any& x, const std::any& y) const;

  // As an ordering for the standard sorts.
  bool operator()(const engine::Resources::NamedText& x, const engine::Resources::NamedText& y) const {
    return Compare(&x, &y) < 0;
  }
};
