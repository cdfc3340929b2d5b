#include "platform/services/DataSnapshot.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/services/Json.h"

namespace engine {
namespace {

// Only the one way of writing a number counts as an integer key: "07", "+7" and "-0" are
// names like any other, so that no two keys stand for the same place in the order.
std::optional<int32_t> IntegerKey(std::string_view key) {
  const bool negative = !key.empty() && key.front() == '-';
  const std::string_view digits = negative ? key.substr(1) : key;
  if (digits.empty() || (digits.front() == '0' && (digits.size() > 1 || negative))) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  int32_t value = 0;
  const char* end = key.data() + key.size();
  auto [stop, error] = std::from_chars(key.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

bool DataSnapshot::KeyBefore(std::string_view a, std::string_view b) {
  const auto ia = IntegerKey(a), ib = IntegerKey(b);
  if (ia && ib) return *ia < *ib;
  if (ia || ib) return ia.has_value();
  return a < b;
}

DataSnapshot::DataSnapshot(std::vector<Child> children) : children_(std::move(children)) {
  // The database client hands its children on in key order already: a check then is all it
  // costs, not a sort of a hundred thousand texts.
  const auto outOfOrder = [](const Child& x, const Child& y) { return !KeyBefore(x.key, y.key); };
  if (std::adjacent_find(children_.begin(), children_.end(), outOfOrder) == children_.end()) return;
  std::stable_sort(children_.begin(), children_.end(),
                   [](const Child& x, const Child& y) { return KeyBefore(x.key, y.key); });
  // Equal keys are neighbours now, in the order given; the last of each run stays.
  std::vector<Child> kept;
  kept.reserve(children_.size());
  for (size_t i = 0; i < children_.size(); ++i)
    if (i + 1 == children_.size() || children_[i + 1].key != children_[i].key) kept.push_back(std::move(children_[i]));
  children_ = std::move(kept);
}

std::optional<DataSnapshot> DataSnapshot::FromJson(const std::string& text, std::string* error) {
  std::optional<Json> value = ParseJson(text, error);
  if (!value) return std::nullopt;
  auto raw = [](const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); };
  std::vector<Child> children;
  if (value->is_object()) {
    for (const auto& [key, child] : value->items())
      if (!child.is_null()) children.push_back({key, raw(child)});
  } else if (value->is_array()) {
    for (size_t i = 0; i < value->size(); ++i)
      if (!(*value)[i].is_null()) children.push_back({std::to_string(i), raw((*value)[i])});
  }
  return DataSnapshot(std::move(children));
}

}  // namespace engine
