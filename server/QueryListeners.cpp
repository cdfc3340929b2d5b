#include "server/QueryListeners.h"

#include <algorithm>

#include "server/ServerLog.h"

namespace dbserver {
namespace {

std::string GroupName(const Path& path, const Query& query) {
  std::string name;
  for (const std::string& key : path) name += "/" + key;
  return name + "?" + query.Identity();
}

bool SameText(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
  return a == b || (a && b && *a == *b);
}

// The members of a patch from the old result to the new one: what entered or changed, and null
// for what left. Empty when the result is the same.
std::string Difference(const QueryResult& before, const QueryResult& after) {
  std::string members;
  auto add = [&](const std::string& key, const std::string& text) {
    members += members.empty() ? "{" : ",";
    members += Quote(key) + ":" + text;
  };
  for (const auto& [key, text] : after.texts) {
    const auto old = before.texts.find(key);
    if (old == before.texts.end() || !SameText(old->second, text)) add(key, *text);
  }
  for (const auto& [key, text] : before.texts)
    if (!after.texts.count(key)) add(key, "null");
  return members.empty() ? members : members + "}";
}

}  // namespace

std::string RenderResult(const QueryResult& result) {
  if (result.texts.empty()) return "null";
  std::string out = "{";
  for (const auto& [key, text] : result.texts) {
    if (out.size() > 1) out += ',';
    out += Quote(key) + ":" + *text;
  }
  return out + "}";
}

const std::shared_ptr<const std::string>& QueryListeners::TextOf(const Group& group) {
  if (!group.text) group.text = std::make_shared<const std::string>(RenderResult(group.result));
  return group.text;
}

std::shared_ptr<const std::string> QueryListeners::Current(const Path& path, const Query& query) const {
  std::lock_guard lock(mutex);
  const auto it = groups.find(GroupName(path, query));
  return it == groups.end() ? nullptr : TextOf(it->second);
}

std::shared_ptr<const std::string> QueryListeners::Add(const Path& path, const Query& query,
                                                       std::shared_ptr<EventStream> stream, const Evaluator& evaluate) {
  std::lock_guard lock(mutex);
  auto [it, made] = groups.try_emplace(GroupName(path, query));
  Group& group = it->second;
  if (made) {
    group.path = path;
    group.query = query;
    group.result = evaluate(path, query, nullptr);
  }
  group.streams.push_back(std::move(stream));
  return TextOf(group);
}

void QueryListeners::Remove(const EventStream* stream) {
  std::lock_guard lock(mutex);
  for (auto it = groups.begin(); it != groups.end();) {
    auto& streams = it->second.streams;
    streams.erase(std::remove_if(streams.begin(), streams.end(), [&](const auto& s) { return s.get() == stream; }),
                  streams.end());
    it = streams.empty() ? groups.erase(it) : std::next(it);
  }
}

bool QueryListeners::MayChange(const Group& group, const Change& change, const Value* after) const {
  const std::string& key = change.path.front();
  if (!group.path.empty()) return group.path.front() == key;  // below the root: read again
  if (group.result.texts.count(key)) return true;             // in it: it changed or left
  if (!after) return false;                                    // removed, and was not in it
  const Query& query = group.query;
  const OrderValue value = query.OrderOf(key, after);
  if (!query.InRange(value)) return false;
  const auto& ordered = group.result.ordered;
  if (query.limitToLast && ordered.size() >= *query.limitToLast)
    return ordered.empty() ? false : Query::Before(ordered.front().value, ordered.front().key, value, key);
  if (query.limitToFirst && ordered.size() >= *query.limitToFirst)
    return ordered.empty() ? false : Query::Before(value, key, ordered.back().value, ordered.back().key);
  return true;
}

void QueryListeners::Publish(const std::vector<Change>& changes, const std::vector<const Value*>& after,
                             const Evaluator& evaluate) {
  std::lock_guard lock(mutex);
  for (auto& [name, group] : groups) {
    bool may = false;
    for (size_t i = 0; i < changes.size() && !may; ++i) may = MayChange(group, changes[i], after[i]);
    if (!may) continue;
    ++stats.evaluations;
    QueryResult now = evaluate(group.path, group.query, &group.result);
    const std::string members = Difference(group.result, now);
    group.result = std::move(now);
    if (members.empty()) continue;
    group.text.reset();
    const auto text = std::make_shared<const std::string>(EventText("patch", "/", members));
    for (const auto& stream : group.streams) {
      ++stats.events;
      if (stream->Push(text) == EventStream::Pushed::Dropped)
        LogInfo("a listener fell more than " + std::to_string(stream->Limit()) + " bytes behind and was dropped");
    }
  }
}

size_t QueryListeners::Count() const {
  std::lock_guard lock(mutex);
  size_t count = 0;
  for (const auto& [name, group] : groups) count += group.streams.size();
  return count;
}

QueryListeners::Stats QueryListeners::Counters() const {
  std::lock_guard lock(mutex);
  return stats;
}

}  // namespace dbserver
