#pragma once
// The whole tree in memory, one text per child of the root, backed by the Store. Reads take the
// texts under a shared lock; writes are queued to one committing thread that takes every write
// waiting, checks and applies them in order, commits them in one transaction and only then makes
// them visible, tells the listeners and answers them all. A crash therefore loses no answered
// write, and one disk sync serves all the writers that were waiting for it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/EventStream.h"
#include "server/Index.h"
#include "server/Listeners.h"
#include "server/Query.h"
#include "server/QueryListeners.h"
#include "server/Quotas.h"
#include "server/ReplyBody.h"
#include "server/Store.h"
#include "server/Value.h"

namespace dbserver {

struct Write {
  enum class Kind { Put, Patch, Delete };
  Kind kind = Kind::Put;
  Path path;    // never empty: writes go to a child of the root or below it
  Value value;  // Put: the stored form, or null; Patch: an object of names to stored forms or null
  // Put at a child of the root: Render(value), made by the writer so that the committing thread
  // need not; `value` may then be left null.
  std::shared_ptr<const std::string> text;
  std::optional<std::string> ifMatch;
  std::optional<std::string> auth;
  bool wantEtag = false;
  std::string client;  // the address it came from, for the quotas
};

struct WriteResult {
  enum class Outcome { Done, PreconditionFailed, Denied, Refused, Failed, Stopping };
  Outcome outcome = Outcome::Failed;
  int status = 0;      // Refused: the HTTP status that says why
  std::string body;    // Done: what was written; PreconditionFailed: the value there now; Refused: why
  std::string etag;    // Done when asked for or conditional; PreconditionFailed always
  std::string secret;  // Done, when this write made the child without a secret of its own
};

class Database {
 public:
  // Loads every child; rows that do not hold a child of the root are logged and left out. The
  // root's children are indexed by what `rules` index at the root.
  Database(Store& store, Listeners& listeners, QuotaLimits quotas = {}, IndexRules rules = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The text of the value at `path` ("null" when there is none).
  std::string Read(const Path& path) const;
  // The same, to be written in pieces: it holds the stored texts, not a copy of them.
  std::unique_ptr<ReplyBody> ReadBody(const Path& path) const;
  // Its children as `true` (objects) or themselves (leaves).
  std::string ReadShallow(const Path& path) const;
  // Queues the whole value at `path` as the stream's first event and every later change after it.
  void Listen(const Path& path, std::shared_ptr<EventStream> stream);
  void Unlisten(const Path& path, const EventStream* stream);

  // Queries (DatabaseQueries.cpp). Why the query cannot be answered at `path` (it is ordered by
  // something the rules do not index there), or nothing.
  std::optional<std::string> QueryRefusal(const Path& path, const Query& query) const;
  // The children the query selects at `path`: an object by key, "null" for none.
  std::string ReadQuery(const Path& path, const Query& query) const;
  // Queues the query's result as the stream's first event, then a patch for every write that
  // changes that result, and only for those.
  void ListenQuery(const Path& path, const Query& query, std::shared_ptr<EventStream> stream);
  QueryListeners::Stats QueryCounters() const { return queryListeners.Counters(); }

  // `done` runs once, on the committing thread (or at once when stopping).
  void Submit(Write write, std::function<void(WriteResult)> done);
  // Answers every queued write, then refuses new ones.
  void Stop();

  std::vector<StoredChild> Contents() const;
  struct Stats {
    uint64_t writes = 0;
    uint64_t commits = 0;
  };
  Stats Counters() const { return {writes.load(), commits.load()}; }

 private:
  struct Child {
    std::shared_ptr<const std::string> text;
    std::string ownerHash;
  };
  using Children = std::map<std::string, Child, KeyLess>;
  struct Pending {
    Write write;
    std::function<void(WriteResult)> done;
  };
  class Staging;
  struct Held;

  Held Hold(const Path& path) const;
  Held HoldLocked(const Path& path) const;  // under treeMutex
  static std::unique_ptr<ReplyBody> BodyOf(const Path& path, Held held);
  void CommitLoop();
  void RunBatch(std::vector<Pending>& batch);
  WriteResult Evaluate(const Write& write, Staging& staging, std::vector<Change>& changes);

  // What a batch's changes do to the indexes and query listeners: worked out (the children
  // parsed) before the tree is locked, applied once it is.
  struct IndexWork {
    std::optional<std::vector<OrderValue>> before, after;
    std::optional<Value> tree;  // the child after the change
  };
  void BuildIndexes();
  std::vector<IndexWork> PrepareIndexes(const std::vector<Change>& changes) const;
  void ApplyIndexes(const std::vector<Change>& changes, std::vector<IndexWork>& work);
  // Under treeMutex.
  QueryResult EvaluateLocked(const Path& path, const Query& query) const;

  Store& store;
  Listeners& listeners;
  Quotas quotas;  // the committing thread's

  mutable std::shared_mutex treeMutex;
  Children children;  // changed only by the committing thread, under treeMutex

  std::mutex queueMutex;
  std::condition_variable queued;
  std::deque<Pending> queue;
  bool stopping = false;
  std::atomic<uint64_t> writes{0}, commits{0};

  const IndexRules rules;
  RootIndexes indexes;  // changed only by the committing thread, under treeMutex
  QueryListeners queryListeners;

  std::thread committer;
};

}  // namespace dbserver
