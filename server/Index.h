#pragma once
// Indexes for queries: the ".indexOn" declarations of a rules file in the hosted database's own
// form, and what the store keeps of the root's children for the indexes declared at the root.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "server/Query.h"
#include "server/Value.h"

namespace dbserver {

// {"rules": {".indexOn": ["stars", "clasic/record"], "scores": {".indexOn": ".value"},
// "$any": {...}}}: what is indexed at each place; a key starting with "$" stands for any key.
// Other rules (".read", ".write", ".validate") are the hosted database's business.
class IndexRules {
 public:
  IndexRules() = default;
  // Throws std::runtime_error naming `source` when the text is not such a rules object.
  static IndexRules FromText(const std::string& text, const std::string& source);
  // No file: no index. A file that cannot be read or is not a rules object throws.
  static IndexRules FromFile(const std::string& file);

  // Whether `name` ("a/b" or ".value") is indexed at the place `location`.
  bool Indexed(const Path& location, const std::string& name) const;
  // What is indexed at the root.
  std::vector<std::string> AtRoot() const { return {root.indexOn.begin(), root.indexOn.end()}; }

 private:
  struct Node {
    std::set<std::string> indexOn;
    std::map<std::string, Node> children;  // "$..." keys are wildcards
  };
  static void Read(const Value& rules, Node& node, const std::string& where);
  Node root;
};

// The refusal of a query ordered by something not indexed at `location`, as the hosted
// database words it.
std::string IndexNotDefined(const Path& location, const std::string& name);

// The names indexed at the root, and each child's value in each of them: what the store keeps
// beside the child.
class RootIndexes {
 public:
  explicit RootIndexes(const std::vector<std::string>& names);
  const std::vector<std::string>& Names() const { return names; }
  bool Empty() const { return names.empty(); }
  // The place of `name` among Names(), or nothing when it is not indexed at the root.
  std::optional<size_t> Place(const std::string& name) const;
  // A child's order values in every index; null where it is absent.
  std::vector<OrderValue> ValuesOf(const std::string& key, const Value* child) const;

 private:
  std::vector<std::string> names;
  std::vector<Query> orders;  // each ordered by its name, with no range or limit
};

}  // namespace dbserver
