#include "server/Index.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dbserver {
namespace {

std::string Where(const Path& location) {
  std::string out;
  for (const std::string& key : location) out += "/" + key;
  return out.empty() ? "/" : out;
}

}  // namespace

void IndexRules::Read(const Value& rules, Node& node, const std::string& where) {
  if (!rules.is_object()) return;  // a rule's expression ("true", "auth != null") holds no index
  for (const auto& [name, rule] : rules.items()) {
    if (name == ".indexOn") {
      if (rule.is_string()) {
        node.indexOn.insert(rule.get<std::string>());
      } else if (rule.is_array()) {
        for (const Value& one : rule) {
          if (!one.is_string()) throw std::runtime_error(where + ": .indexOn lists names of children");
          node.indexOn.insert(one.get<std::string>());
        }
      } else {
        throw std::runtime_error(where + ": .indexOn is a name or a list of names");
      }
    } else if (!name.empty() && name.front() != '.') {
      Read(rule, node.children[name], where + name + "/");
    }
  }
}

IndexRules IndexRules::FromText(const std::string& text, const std::string& source) {
  IndexRules out;
  Value document;
  try {
    // The hosted database's rules files may carry comments.
    document = Value::parse(text, nullptr, true, true);
  } catch (const Value::exception& e) {
    throw std::runtime_error("rules file " + source + ": " + e.what());
  }
  if (!document.is_object() || !document.contains("rules") || !document["rules"].is_object())
    throw std::runtime_error("rules file " + source + ": it holds no {\"rules\": {...}} object");
  try {
    Read(document["rules"], out.root, "/");
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("rules file " + source + ": " + e.what());
  }
  return out;
}

IndexRules IndexRules::FromFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("rules file " + file + " cannot be read");
  return FromText(text.str(), file);
}

bool IndexRules::Indexed(const Path& location, const std::string& name) const {
  // Every rule node the location matches, by name or by wildcard.
  std::vector<const Node*> at = {&root};
  for (const std::string& key : location) {
    std::vector<const Node*> next;
    for (const Node* node : at)
      for (const auto& [rule, child] : node->children)
        if (rule == key || rule.front() == '$') next.push_back(&child);
    if (next.empty()) return false;
    at = std::move(next);
  }
  for (const Node* node : at)
    if (node->indexOn.count(name)) return true;
  return false;
}

std::string IndexNotDefined(const Path& location, const std::string& name) {
  return "Index not defined, add \".indexOn\": " + Quote(name) + ", for path " + Quote(Where(location)) +
         ", to the rules";
}

RootIndexes::RootIndexes(const std::vector<std::string>& indexed) {
  for (const std::string& name : indexed) {
    Query order;
    if (name == ".value") {
      order.order = Query::Order::Value;
    } else {
      order.order = Query::Order::Child;
      std::string_view rest = name;
      while (!rest.empty()) {
        const size_t slash = rest.find('/');
        if (slash != 0) order.child.emplace_back(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
      }
      if (order.child.empty()) continue;
    }
    names.push_back(name);
    orders.push_back(std::move(order));
  }
}

std::optional<size_t> RootIndexes::Place(const std::string& name) const {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it == names.end()) return std::nullopt;
  return static_cast<size_t>(it - names.begin());
}

std::vector<OrderValue> RootIndexes::ValuesOf(const std::string& key, const Value* child) const {
  std::vector<OrderValue> values;
  values.reserve(orders.size());
  for (const Query& order : orders) values.push_back(order.OrderOf(key, child));
  return values;
}

}  // namespace dbserver
