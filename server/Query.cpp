#include "server/Query.h"

#include <algorithm>
#include <charconv>

namespace dbserver {
namespace {

OrderValue FromJson(const Value* value) {
  OrderValue out;
  if (!value || value->is_null()) return out;
  if (value->is_boolean()) {
    out.rank = value->get<bool>() ? OrderValue::True : OrderValue::False;
  } else if (value->is_number()) {
    out.rank = OrderValue::Number;
    out.number = value->get<double>();
  } else if (value->is_string()) {
    out.rank = OrderValue::String;
    out.text = value->get<std::string>();
  } else {
    out.rank = OrderValue::Object;
  }
  return out;
}

OrderValue FromKey(std::string_view key) {
  OrderValue out;
  if (const auto number = IntegerKey(key)) {
    out.rank = OrderValue::Number;
    out.number = *number;
  } else {
    out.rank = OrderValue::String;
    out.text = std::string(key);
  }
  return out;
}

std::optional<TargetError> Refused(const std::string& message) { return TargetError{400, message}; }

std::optional<Path> ChildPath(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  Path path;
  while (true) {
    const size_t slash = text.find('/');
    std::string key(text.substr(0, slash));
    if (key.empty() || !KeyProblem(key).empty()) return std::nullopt;
    path.push_back(std::move(key));
    if (slash == std::string_view::npos) return path;
    text.remove_prefix(slash + 1);
  }
}

std::optional<Value> JsonOf(const std::string& text) {
  try {
    return Value::parse(text);
  } catch (const Value::exception&) {
    return std::nullopt;
  }
}

std::string RenderOrder(const OrderValue& value) {
  switch (value.rank) {
    case OrderValue::Null: return "null";
    case OrderValue::False: return "false";
    case OrderValue::True: return "true";
    case OrderValue::Number: return Value(value.number).dump();
    case OrderValue::String: return Quote(value.text);
    case OrderValue::Object: break;
  }
  return "{}";
}

}  // namespace

int OrderValue::Compare(const OrderValue& other) const {
  if (rank != other.rank) return rank < other.rank ? -1 : 1;
  if (rank == Number && number != other.number) return number < other.number ? -1 : 1;
  if (rank == String) return text.compare(other.text);
  return 0;
}

std::string Query::IndexName() const {
  if (order == Order::Value) return ".value";
  std::string name;
  for (const std::string& key : child) name += (name.empty() ? "" : "/") + key;
  return name;
}

std::string Query::Identity() const {
  std::string id = order == Order::Key ? "$key" : order == Order::Value ? "$value" : "child:" + IndexName();
  if (startAt) id += "|from:" + RenderOrder(*startAt);
  if (endAt) id += "|to:" + RenderOrder(*endAt);
  if (limitToFirst) id += "|first:" + std::to_string(*limitToFirst);
  if (limitToLast) id += "|last:" + std::to_string(*limitToLast);
  return id;
}

OrderValue Query::OrderOf(std::string_view key, const Value* value) const {
  if (order == Order::Key) return FromKey(key);
  if (order == Order::Value || !value) return FromJson(value);
  return FromJson(Find(*value, child));
}

bool Query::InRange(const OrderValue& value) const {
  return (!startAt || startAt->Compare(value) <= 0) && (!endAt || value.Compare(*endAt) <= 0);
}

bool Query::Before(const OrderValue& a, std::string_view keyA, const OrderValue& b, std::string_view keyB) {
  const int order = a.Compare(b);
  return order != 0 ? order < 0 : KeyBefore(keyA, keyB);
}

std::optional<TargetError> ReadQuery(const std::map<std::string, std::string>& parameters, std::optional<Query>& query) {
  query.reset();
  if (parameters.empty()) return std::nullopt;
  const auto given = [&](const char* name) -> const std::string* {
    const auto it = parameters.find(name);
    return it == parameters.end() ? nullptr : &it->second;
  };
  const std::string* orderBy = given("orderBy");
  if (!orderBy) return Refused("orderBy must be defined when other query parameters are defined");
  Query q;
  const std::optional<Value> order = JsonOf(*orderBy);
  if (!order || !order->is_string()) return Refused("orderBy must be a valid JSON encoded path");
  const std::string name = order->get<std::string>();
  if (name == "$key") {
    q.order = Query::Order::Key;
  } else if (name == "$value") {
    q.order = Query::Order::Value;
  } else if (name == "$priority") {
    return Refused("orderBy \"$priority\" is not supported: this database keeps no priorities");
  } else if (auto path = ChildPath(name)) {
    q.order = Query::Order::Child;
    q.child = std::move(*path);
  } else {
    return Refused("orderBy must be a valid JSON encoded path");
  }

  const auto bound = [&](const char* param, std::optional<OrderValue>& out) -> std::optional<TargetError> {
    const std::string* text = given(param);
    if (!text) return std::nullopt;
    const std::optional<Value> value = JsonOf(*text);
    if (!value || value->is_object() || value->is_array())
      return Refused(std::string(param) + " must be a JSON string, number, boolean or null");
    if (q.order == Query::Order::Key) {
      if (!value->is_string()) return Refused(std::string(param) + " must be a string when ordering by $key");
      out = FromKey(value->get<std::string>());
    } else {
      out = FromJson(&*value);
    }
    return std::nullopt;
  };
  if (auto error = bound("startAt", q.startAt)) return error;
  if (auto error = bound("endAt", q.endAt)) return error;
  std::optional<OrderValue> equal;
  if (auto error = bound("equalTo", equal)) return error;
  if (equal) {
    if (q.startAt || q.endAt) return Refused("equalTo cannot be given with startAt or endAt");
    q.startAt = q.endAt = equal;
  }

  const auto limit = [&](const char* param, std::optional<size_t>& out) -> std::optional<TargetError> {
    const std::string* text = given(param);
    if (!text) return std::nullopt;
    size_t number = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
    if (error != std::errc() || end != text->data() + text->size() || text->empty())
      return Refused(std::string(param) + " must be a whole number of children, 0 or more");
    out = number;
    return std::nullopt;
  };
  if (auto error = limit("limitToFirst", q.limitToFirst)) return error;
  if (auto error = limit("limitToLast", q.limitToLast)) return error;
  if (q.limitToFirst && q.limitToLast) return Refused("limitToFirst and limitToLast cannot both be given");
  query = std::move(q);
  return std::nullopt;
}

std::vector<std::string> SelectChildren(const Query& query, const Value& place) {
  struct Entry {
    OrderValue value;
    const std::string* key;
  };
  std::vector<Entry> entries;
  if (place.is_object())
    for (const auto& [key, child] : place.get_ref<const Value::object_t&>()) {
      OrderValue value = query.OrderOf(key, &child);
      if (query.InRange(value)) entries.push_back({std::move(value), &key});
    }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return Query::Before(a.value, *a.key, b.value, *b.key); });
  size_t first = 0, last = entries.size();
  if (query.limitToFirst) last = std::min(last, *query.limitToFirst);
  if (query.limitToLast) first = last - std::min(last, *query.limitToLast);
  std::vector<std::string> keys;
  for (size_t i = first; i < last; ++i) keys.push_back(*entries[i].key);
  return keys;
}

}  // namespace dbserver
