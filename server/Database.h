#pragma once
// The tree, one text per child of the root, kept in the Store and read from it when asked for.
// Reads go to the store's read connections and see the last commit. Writes are queued to one
// committing thread that takes every write waiting, checks and applies them in order, commits
// them in one transaction (the children and their index values together), and only then tells
// the listeners and answers them all. A write is therefore visible only once it is on disk, a
// crash loses no answered write, and one disk sync serves all the writers that were waiting.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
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
  // The root's children are indexed by what `rules` index at the root; indexes the store holds
  // for other rules are made again here (logged).
  Database(Store& store, Listeners& listeners, QuotaLimits quotas = {}, IndexRules rules = {});
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // The text of the value at `path` ("null" when there is none).
  std::string Read(const Path& path) const;
  // The same, to be written in pieces: the root is read from one snapshot of the store, a few
  // children at a time.
  std::unique_ptr<ReplyBody> ReadBody(const Path& path) const;
  // Its children as `true` (objects) or themselves (leaves).
  std::string ReadShallow(const Path& path) const;
  // The same, to be written in pieces (the root's keys a page at a time).
  std::unique_ptr<ReplyBody> ReadShallowBody(const Path& path) const;
  // Queues the whole value at `path` as the stream's first event and every later change after it.
  void Listen(const Path& path, std::shared_ptr<EventStream> stream);
  void Unlisten(const Path& path, const EventStream* stream);

  // Queries (DatabaseQueries.cpp). Why the query cannot be answered at `path` (it is ordered by
  // something the rules do not index there), or nothing.
  std::optional<std::string> QueryRefusal(const Path& path, const Query& query) const;
  // The children the query selects at `path`: an object by key, "null" for none.
  std::string ReadQuery(const Path& path, const Query& query) const;
  // Queues the query's result as the stream's first event, then a patch for every commit that
  // changes that result, and only for those.
  void ListenQuery(const Path& path, const Query& query, std::shared_ptr<EventStream> stream);
  QueryListeners::Stats QueryCounters() const { return queryListeners.Counters(); }

  // `done` runs once, on the committing thread (or at once when stopping).
  void Submit(Write write, std::function<void(WriteResult)> done);
  // Answers every queued write, then refuses new ones.
  void Stop();

  // Every child as stored (it reads them all: for checks).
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
  struct Pending {
    Write write;
    std::function<void(WriteResult)> done;
  };
  class Staging;

  std::unique_ptr<ReplyBody> BodyOf(const Path& path) const;
  void CommitLoop();
  void RunBatch(std::vector<Pending>& batch);
  WriteResult Evaluate(const Write& write, Staging& staging, std::vector<Change>& changes);
  // The changes of a committed batch to the listeners; `trees` holds each child the batch left.
  void Publish(const std::vector<Change>& changes, const std::map<std::string, Value>& trees);

  // The query's result as the store holds it now. Texts of `previous` are kept for the children
  // not in `changed`.
  QueryResult EvaluateQuery(const Path& path, const Query& query, const QueryResult* previous = nullptr,
                            const std::set<std::string>* changed = nullptr) const;

  Store& store;
  Listeners& listeners;
  Quotas quotas;  // the committing thread's

  // Held shared while a stream takes its first value and joins its listeners, and whole while a
  // commit's changes are told to them: a stream hears every change after its first value.
  mutable std::shared_mutex publishing;

  std::mutex queueMutex;
  std::condition_variable queued;
  std::deque<Pending> queue;
  bool stopping = false;
  std::atomic<uint64_t> writes{0}, commits{0};

  const IndexRules rules;
  const RootIndexes indexes;
  QueryListeners queryListeners;

  std::thread committer;
};

}  // namespace dbserver
