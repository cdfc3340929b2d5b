#pragma once
// The hosted database's queries on the children of a place: orderBy ("$key", "$value" or a
// child path), then a range (startAt, endAt, equalTo) and a limit (limitToFirst, limitToLast).
//
// Ordering by a value: children without it (null) first, then false, true, numbers ascending,
// strings by their bytes, objects; equal values by key. Ordering by key: keys that are 32-bit
// integers first by number, then the others by their bytes. A range compares the order values
// only; the limit then takes the first or last children of what is left.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Target.h"
#include "server/Value.h"

namespace dbserver {

// Where a child falls in a query's order.
struct OrderValue {
  enum Rank : int { Null, False, True, Number, String, Object };
  Rank rank = Null;
  double number = 0;
  std::string text;
  // The order of values alone: below zero, zero or above as this comes before, with or after.
  int Compare(const OrderValue& other) const;
};

// One child a query selects, with its order value.
struct Selected {
  std::string key;
  OrderValue value;
};

struct Query {
  enum class Order { Key, Value, Child };
  Order order = Order::Key;
  Path child;  // Order::Child: the path below each child
  std::optional<OrderValue> startAt, endAt;
  std::optional<size_t> limitToFirst, limitToLast;

  // What it is ordered by, as the rules' ".indexOn" names it: "a/b" or ".value" ("" for keys).
  std::string IndexName() const;
  // One text per distinct query, for listeners of the same query to share its evaluation.
  std::string Identity() const;

  // The child's order value in this query: its key, its value or the value at `child` in it.
  OrderValue OrderOf(std::string_view key, const Value* value) const;
  bool InRange(const OrderValue& value) const;
  // Whether (a, key a) comes before (b, key b): by value, then by key.
  static bool Before(const OrderValue& a, std::string_view keyA, const OrderValue& b, std::string_view keyB);
};

// The query parameters a target names (orderBy, limitToFirst, limitToLast, startAt, endAt,
// equalTo), with the hosted database's rules for them: orderBy is a JSON string and every other
// parameter needs it; startAt, endAt and equalTo are JSON values (strings for "$key"); limits
// are whole numbers; equalTo takes no startAt or endAt, and only one limit is given. Nothing
// when no parameter is given.
std::optional<TargetError> ReadQuery(const std::map<std::string, std::string>& parameters, std::optional<Query>& query);

// The children of `place` (an object; anything else has none) that the query selects, in its
// order. Reads every child: for a place without an index.
std::vector<std::string> SelectChildren(const Query& query, const Value& place);

}  // namespace dbserver
