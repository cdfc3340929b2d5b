#pragma once
// Indexes for queries: the ".indexOn" declarations of a rules file in the hosted database's own
// form, and the ordered indexes of the root's children that answer a query by reading only
// the children it returns.
#include <map>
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

// One query's selected children with their order values, in the query's order.
struct Selected {
  std::string key;
  OrderValue value;
};

// The root's children ordered by each indexed name, kept as children are written.
class RootIndexes {
 public:
  explicit RootIndexes(const std::vector<std::string>& names);
  bool Has(const std::string& name) const { return byName.count(name) > 0; }
  bool Empty() const { return byName.empty(); }
  // A child's order values in every index; null where it is absent.
  std::vector<OrderValue> ValuesOf(const std::string& key, const Value* child) const;
  // Moves the child from its old order values to its new ones (from ValuesOf).
  void Update(const std::string& key, const std::vector<OrderValue>* before, const std::vector<OrderValue>* after);
  // What the query, ordered by an indexed name, selects: O(log n + what it returns).
  std::vector<Selected> Select(const Query& query) const;

 private:
  struct Entry {
    OrderValue value;
    std::string key;
  };
  struct Less {
    using is_transparent = void;
    bool operator()(const Entry& a, const Entry& b) const { return Query::Before(a.value, a.key, b.value, b.key); }
    bool operator()(const Entry& a, const OrderValue& b) const { return a.value.Compare(b) < 0; }
    bool operator()(const OrderValue& a, const Entry& b) const { return a.Compare(b.value) < 0; }
  };
  struct Index {
    Query order;  // ordered by this index's name, with no range or limit
    std::set<Entry, Less> entries;
  };
  std::vector<std::string> names;
  std::map<std::string, Index> byName;
};

}  // namespace dbserver
