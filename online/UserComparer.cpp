#include "online/UserComparer.h"

#include <utility>

#include "online/CategoryValue.h"
#include "progress/SavedProgress.h"

namespace {

int Sign(int32_t x, int32_t y) { return x < y ? -1 : (x > y ? 1 : 0); }

}  // namespace

UserComparer::UserComparer(std::string type) : type(std::move(type)) {}

int UserComparer::Compare(const SavedProgress* x, const SavedProgress* y) const {
  if (!x || !y) return 0;
  return Sign(CategoryValue(*x, type, "mainGames"), CategoryValue(*y, type, "mainGames"));
}

int UserComparer::Compare(int32_t x, int32_t y) const {
  if (x == 0 || y == 0) return 0;
  return Sign(x, y);
}
