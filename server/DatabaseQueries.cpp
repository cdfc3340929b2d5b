// The queries of Database: their answers, their indexes and their listeners.
#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "server/Database.h"
#include "server/ServerLog.h"

namespace dbserver {
namespace {

// Query streams are also kept by the plain listeners under a place no write can name (no key
// holds a '.'), so that they get their keep-alives and are closed with the others.
const Path kQueryStreams = {".query"};

// The key that an order value of "$key" stands for.
std::string KeyText(const OrderValue& value) {
  return value.rank == OrderValue::Number ? std::to_string(static_cast<int64_t>(value.number)) : value.text;
}

Value TreeOf(const std::string& text) { return Value::parse(text); }

}  // namespace

void Database::Unlisten(const Path& path, const EventStream* stream) {
  listeners.Remove(path, stream);
  listeners.Remove(kQueryStreams, stream);
  queryListeners.Remove(stream);
}

std::optional<std::string> Database::QueryRefusal(const Path& path, const Query& query) const {
  if (query.order == Query::Order::Key || rules.Indexed(path, query.IndexName())) return std::nullopt;
  return IndexNotDefined(path, query.IndexName());
}

std::string Database::ReadQuery(const Path& path, const Query& query) const {
  QueryResult result;
  {
    std::shared_lock lock(treeMutex);
    result = EvaluateLocked(path, query);
  }
  return RenderResult(result);
}

void Database::ListenQuery(const Path& path, const Query& query, std::shared_ptr<EventStream> stream) {
  std::string first;
  {
    // Under the lock no change is published: the stream hears every change after its result.
    std::shared_lock lock(treeMutex);
    listeners.Add(kQueryStreams, stream);
    const QueryResult& result = queryListeners.Add(
        path, query, stream, [this](const Path& p, const Query& q) { return EvaluateLocked(p, q); });
    first = RenderResult(result);
  }
  stream->PushFirst(TextBody(std::make_shared<const std::string>(EventText("put", "/", first))));
}

QueryResult Database::EvaluateLocked(const Path& path, const Query& query) const {
  QueryResult result;
  auto take = [&](const std::string& key, OrderValue value, std::shared_ptr<const std::string> text) {
    result.ordered.push_back({key, std::move(value)});
    result.texts.emplace(key, std::move(text));
  };
  if (path.empty() && query.order == Query::Order::Key) {
    if (query.startAt && query.endAt && query.endAt->Compare(*query.startAt) < 0) return result;
    auto from = query.startAt ? children.lower_bound(KeyText(*query.startAt)) : children.begin();
    auto to = query.endAt ? children.upper_bound(KeyText(*query.endAt)) : children.end();
    std::vector<Children::const_iterator> picked;
    if (query.limitToLast) {
      for (auto it = to; it != from && picked.size() < *query.limitToLast;) picked.push_back(--it);
      std::reverse(picked.begin(), picked.end());
    } else {
      for (auto it = from; it != to && (!query.limitToFirst || picked.size() < *query.limitToFirst); ++it)
        picked.push_back(it);
    }
    for (const auto& it : picked) take(it->first, query.OrderOf(it->first, nullptr), it->second.text);
  } else if (path.empty()) {
    for (Selected& one : indexes.Select(query))
      if (const auto it = children.find(one.key); it != children.end())
        take(one.key, std::move(one.value), it->second.text);
  } else if (const auto it = children.find(path.front()); it != children.end()) {
    // Below a child of the root: its value is read whole (a player's record is small).
    const Value tree = TreeOf(*it->second.text);
    const Value* place = Find(tree, std::span<const std::string>(path).subspan(1));
    if (!place) return result;
    for (const std::string& key : SelectChildren(query, *place)) {
      const Value& child = (*place)[key];
      take(key, query.OrderOf(key, &child), std::make_shared<const std::string>(Render(child)));
    }
  }
  return result;
}

void Database::BuildIndexes() {
  if (indexes.Empty()) return;
  for (const auto& [key, child] : children) {
    const Value tree = TreeOf(*child.text);
    const std::vector<OrderValue> values = indexes.ValuesOf(key, &tree);
    indexes.Update(key, nullptr, &values);
  }
}

std::vector<Database::IndexWork> Database::PrepareIndexes(const std::vector<Change>& changes) const {
  std::vector<IndexWork> work(changes.size());
  const bool indexed = !indexes.Empty();
  if (!indexed && queryListeners.Count() == 0) return work;
  for (size_t i = 0; i < changes.size(); ++i) {
    const Change& change = changes[i];
    const std::string& key = change.path.front();
    try {
      if (change.after) work[i].tree = TreeOf(*change.after);
      if (!indexed) continue;
      if (change.before) {
        const Value before = TreeOf(*change.before);
        work[i].before = indexes.ValuesOf(key, &before);
      }
      if (work[i].tree) work[i].after = indexes.ValuesOf(key, &*work[i].tree);
    } catch (const Value::exception& e) {
      // Stored texts are the database's own: this would be a fault of ours, not the writer's.
      LogError("the indexes could not read the child " + Quote(key) + ": " + e.what());
    }
  }
  return work;
}

void Database::ApplyIndexes(const std::vector<Change>& changes, std::vector<IndexWork>& work) {
  const auto evaluate = [this](const Path& p, const Query& q) { return EvaluateLocked(p, q); };
  for (size_t i = 0; i < changes.size(); ++i) {
    IndexWork& one = work[i];
    if (!indexes.Empty())
      indexes.Update(changes[i].path.front(), one.before ? &*one.before : nullptr, one.after ? &*one.after : nullptr);
    queryListeners.Publish(changes[i], one.tree ? &*one.tree : nullptr, evaluate);
  }
}

}  // namespace dbserver
