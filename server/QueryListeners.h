#pragma once
// The event streams of queries, grouped by place and query: each group keeps its query's
// current result, and a write is evaluated once per group it may change, however many streams
// listen to that query. A stream hears its result first, then a patch of only the children that
// entered it (their values), changed in it (their new values) or left it (null).
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/EventStream.h"
#include "server/Listeners.h"
#include "server/Query.h"

namespace dbserver {

// The children a query selects: in its order with their order values, and their texts by key.
struct QueryResult {
  std::vector<Selected> ordered;
  std::map<std::string, std::shared_ptr<const std::string>, KeyLess> texts;
};

// The result's text: an object of the selected children by key, or null when there are none.
std::string RenderResult(const QueryResult& result);

class QueryListeners {
 public:
  // The query's result now. `previous`, when given, is the group's last result: its texts may be
  // kept for children the changes being published did not touch.
  using Evaluator = std::function<QueryResult(const Path&, const Query&, const QueryResult* previous)>;

  // The stream joins the group of its place and query (evaluated when it is new). Returns the
  // text of the group's result, the stream's first event.
  std::shared_ptr<const std::string> Add(const Path& path, const Query& query, std::shared_ptr<EventStream> stream,
                                         const Evaluator& evaluate);
  // The text of the result of the group of this place and query, kept as commits change it;
  // null while no stream listens to that query.
  std::shared_ptr<const std::string> Current(const Path& path, const Query& query) const;
  void Remove(const EventStream* stream);
  // After a commit's changes were made visible; `after[i]` is the tree of changes[i]'s child as
  // the commit left it (null when it was removed). A group is evaluated once for them all, and
  // only when one of them may change its result.
  void Publish(const std::vector<Change>& changes, const std::vector<const Value*>& after, const Evaluator& evaluate);
  size_t Count() const;
  struct Stats {
    uint64_t evaluations = 0;  // a group's result evaluated again after a commit
    uint64_t events = 0;       // events queued on streams
  };
  Stats Counters() const;

 private:
  struct Group {
    Path path;
    Query query;
    QueryResult result;
    mutable std::shared_ptr<const std::string> text;  // of `result`, made when first asked for
    std::vector<std::shared_ptr<EventStream>> streams;
  };
  bool MayChange(const Group& group, const Change& change, const Value* after) const;
  static const std::shared_ptr<const std::string>& TextOf(const Group& group);

  mutable std::mutex mutex;
  std::map<std::string, Group> groups;  // by place and query
  Stats stats;
};

}  // namespace dbserver
