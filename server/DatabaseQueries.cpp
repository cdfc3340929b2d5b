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
  // A query that streams listen to is kept evaluated: the leaderboard's tops are read from there.
  if (const auto held = queryListeners.Current(path, query)) return *held;
  return RenderResult(EvaluateQuery(path, query));
}

void Database::ListenQuery(const Path& path, const Query& query, std::shared_ptr<EventStream> stream) {
  std::shared_ptr<const std::string> first;
  {
    // While it is held no change is told: the stream hears every change after its result.
    std::shared_lock lock(publishing);
    listeners.Add(kQueryStreams, stream);
    first = queryListeners.Add(path, query, stream,
                               [this](const Path& p, const Query& q, const QueryResult*) { return EvaluateQuery(p, q); });
  }
  stream->PushFirst(TextBody(std::make_shared<const std::string>(EventText("put", "/", *first))));
}

QueryResult Database::EvaluateQuery(const Path& path, const Query& query, const QueryResult* previous,
                                    const std::set<std::string>* changed) const {
  QueryResult result;
  auto take = [&](std::string key, OrderValue value, std::shared_ptr<const std::string> text) {
    result.texts.emplace(key, std::move(text));
    result.ordered.push_back({std::move(key), std::move(value)});
  };
  Store::Reader reader = store.Read();
  // The order and the texts from one commit.
  reader.BeginSnapshot();
  if (path.empty() && query.order == Query::Order::Key) {
    for (auto& [key, text] : reader.ByKey(query))
      take(key, query.OrderOf(key, nullptr), std::make_shared<const std::string>(std::move(text)));
  } else if (path.empty()) {
    const std::optional<size_t> index = indexes.Place(query.IndexName());
    if (!index) return result;  // refused before it came here
    for (Selected& one : reader.ByIndex(*index, query)) {
      std::shared_ptr<const std::string> text;
      if (previous && (!changed || !changed->count(one.key)))
        if (const auto kept = previous->texts.find(one.key); kept != previous->texts.end()) text = kept->second;
      if (!text) {
        std::optional<std::string> read = reader.Text(one.key);
        if (!read) continue;
        text = std::make_shared<const std::string>(std::move(*read));
      }
      take(std::move(one.key), std::move(one.value), std::move(text));
    }
  } else if (const std::optional<std::string> text = reader.Text(path.front())) {
    // Below a child of the root: its value is read whole (a player's record is small).
    const Value tree = TreeOf(*text);
    const Value* place = Find(tree, std::span<const std::string>(path).subspan(1));
    if (!place) return result;
    for (const std::string& key : SelectChildren(query, *place)) {
      const Value& child = (*place)[key];
      take(key, query.OrderOf(key, &child), std::make_shared<const std::string>(Render(child)));
    }
  }
  return result;
}

}  // namespace dbserver
