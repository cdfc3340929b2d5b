#include "server/Database.h"

#include <unordered_map>

#include "server/Hashing.h"
#include "server/ReplyBody.h"
#include "server/ServerLog.h"
#include "server/StoreBodies.h"

namespace dbserver {
namespace {

// The most writes one transaction takes; more wait for the next.
constexpr size_t kMaxBatch = 1024;

std::string RenderMembers(const Value& members) {
  std::string out = "{";
  std::vector<const std::string*> names;
  for (const auto& [name, value] : members.get_ref<const Value::object_t&>()) names.push_back(&name);
  // Sorted by KeyBefore, so the text does not depend on the order in which the parsed object
  // iterates.
  std::stable_sort(names.begin(), names.end(), [](const auto* a, const auto* b) { return KeyBefore(*a, *b); });
  for (const std::string* name : names) {
    if (out.size() > 1) out += ',';
    out += Quote(*name);
    out += ':';
    RenderTo(members.at(*name), out);
  }
  return out + "}";
}

Value TreeOf(const std::string& text) { return Normalize(Value::parse(text), 1); }

WriteResult Refused(int status, std::string message) {
  WriteResult result;
  result.outcome = WriteResult::Outcome::Refused;
  result.status = status;
  result.body = std::move(message);
  return result;
}

}  // namespace

// The children as a batch has left them so far, over the committed ones (read from the store
// once each).
class Database::Staging {
 public:
  explicit Staging(Store& store) : store(store) {}
  const Child* Current(const std::string& key) {
    if (const auto it = staged.find(key); it != staged.end()) return it->second ? &*it->second : nullptr;
    auto [it, made] = committed.try_emplace(key);
    if (made)
      if (std::optional<StoredChild> row = store.Find(key))
        it->second = Child{std::make_shared<const std::string>(std::move(row->text)), std::move(row->ownerHash)};
    return it->second ? &*it->second : nullptr;
  }
  void Set(const std::string& key, std::optional<Child> child) { staged[key] = std::move(child); }
  const std::unordered_map<std::string, std::optional<Child>>& Staged() const { return staged; }

 private:
  Store& store;
  std::unordered_map<std::string, std::optional<Child>> committed, staged;
};

Database::Database(Store& store, Listeners& listeners, QuotaLimits quotaLimits, IndexRules indexRules)
    : store(store), listeners(listeners), quotas(quotaLimits), rules(std::move(indexRules)), indexes(rules.AtRoot()) {
  store.UseIndexes(indexes.Names(), [this](const std::string& key, const std::string& text) {
    try {
      const Value tree = Value::parse(text);
      return indexes.ValuesOf(key, &tree);
    } catch (const Value::exception& e) {
      LogError("data file: the child " + Quote(key) + " cannot be read (" + e.what() + "); indexed as null");
      return indexes.ValuesOf(key, nullptr);
    }
  });
  quotas.Loaded(store.Read().Summary().textBytes);
  committer = std::thread([this] { CommitLoop(); });
}

// A std::thread destroyed while still joinable ends the process, so the committer is joined first.
Database::~Database() { Stop(); }

std::unique_ptr<ReplyBody> Database::BodyOf(const Path& path) const {
  if (path.empty()) return StoredRootBody(store.Read());
  std::optional<std::string> text = store.Read().Text(path.front());
  if (!text) return TextBody(std::make_shared<const std::string>("null"));
  if (path.size() == 1) return TextBody(std::make_shared<const std::string>(std::move(*text)));
  const Value tree = TreeOf(*text);
  const Value* at = Find(tree, std::span<const std::string>(path).subspan(1));
  return TextBody(std::make_shared<const std::string>(at ? Render(*at) : "null"));
}

std::string Database::Read(const Path& path) const { return ReadBody(path)->Text(); }

std::unique_ptr<ReplyBody> Database::ReadBody(const Path& path) const { return BodyOf(path); }

std::string Database::ReadShallow(const Path& path) const { return ReadShallowBody(path)->Text(); }

std::unique_ptr<ReplyBody> Database::ReadShallowBody(const Path& path) const {
  Store::Reader reader = store.Read();
  if (path.empty()) return StoredKeysBody(std::move(reader));
  const std::optional<std::string> text = reader.Text(path.front());
  if (!text) return TextBody(std::make_shared<const std::string>("null"));
  const Value tree = TreeOf(*text);
  const Value* at = Find(tree, std::span<const std::string>(path).subspan(1));
  return TextBody(std::make_shared<const std::string>(at ? RenderShallow(*at) : "null"));
}

void Database::Listen(const Path& path, std::shared_ptr<EventStream> stream) {
  std::unique_ptr<ReplyBody> body;
  {
    // While it is held no change is told: the stream hears every change after this value.
    std::shared_lock lock(publishing);
    body = BodyOf(path);
    listeners.Add(path, stream);
  }
  stream->PushFirst(FramedBody("event: put\ndata: {\"path\":\"/\",\"data\":", std::move(body), "}\n\n"));
}

void Database::Submit(Write write, std::function<void(WriteResult)> done) {
  {
    std::lock_guard lock(queueMutex);
    // Checked under the same mutex that Stop takes: a write is either queued in time to be
    // answered by the committer or refused below.
    if (!stopping) {
      queue.push_back({std::move(write), std::move(done)});
      queued.notify_one();
      return;
    }
  }
  WriteResult result;
  result.outcome = WriteResult::Outcome::Stopping;
  // Runs on the caller's thread with the queue mutex released, so the callback may call Submit
  // again without deadlock.
  done(std::move(result));
}

// A later call finds nothing to join and returns. It must not be called from a callback on the
// committing thread, which would then try to join itself.
void Database::Stop() {
  {
    std::lock_guard lock(queueMutex);
    stopping = true;
  }
  queued.notify_all();
  if (committer.joinable()) committer.join();
}

std::vector<StoredChild> Database::Contents() const { return store.LoadAll(); }

void Database::CommitLoop() {
  std::vector<Pending> batch;
  while (true) {
    {
      std::unique_lock lock(queueMutex);
      queued.wait(lock, [this] { return stopping || !queue.empty(); });
      // Stopping alone does not end the loop; the queue must be empty too. With 1500 writes queued
      // at Stop, batches of 1024 and 476 still run before the return.
      if (queue.empty()) return;
      while (!queue.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(queue.front()));
        queue.pop_front();
      }
    }
    RunBatch(batch);
    batch.clear();
  }
}

void Database::RunBatch(std::vector<Pending>& batch) {
  Staging staging(store);
  std::vector<Change> changes;
  std::vector<WriteResult> results;
  results.reserve(batch.size());
  for (const Pending& pending : batch) {
    try {
      results.push_back(Evaluate(pending.write, staging, changes));
    } catch (const std::exception& e) {
      LogError("a write could not be applied: " + std::string(e.what()));
      results.push_back({});
    }
  }
  bool apply = !staging.Staged().empty();
  // The trees of the children the batch leaves, for their index values and the query listeners.
  std::map<std::string, Value> trees;
  if (apply) {
    const bool parse = !indexes.Empty() || queryListeners.Count() > 0;
    std::vector<ChildChange> rows;
    rows.reserve(staging.Staged().size());
    for (const auto& [key, child] : staging.Staged()) {
      ChildChange& row = rows.emplace_back();
      row.key = key;
      if (!child) continue;
      row.text = *child->text;
      row.ownerHash = child->ownerHash;
      const Value* tree = nullptr;
      if (parse) {
        try {
          tree = &trees.emplace(key, Value::parse(*child->text)).first->second;
        } catch (const Value::exception& e) {
          // Stored texts are the database's own: this would be a fault of ours, not the writer's.
          LogError("the indexes could not read the child " + Quote(key) + ": " + e.what());
        }
      }
      row.indexed = indexes.ValuesOf(key, tree);
    }
    try {
      store.Commit(rows);
      commits.fetch_add(1, std::memory_order_relaxed);
    } catch (const std::exception& e) {
      // Every answer of the batch was reasoned on what it staged: none of them stands.
      LogError(std::string(e.what()) + "; " + std::to_string(batch.size()) + " write(s) refused");
      for (WriteResult& result : results) result = {};
      apply = false;
    }
  }
  if (apply) Publish(changes, trees);
  writes.fetch_add(batch.size(), std::memory_order_relaxed);
  for (size_t i = 0; i < batch.size(); ++i) batch[i].done(std::move(results[i]));
}

void Database::Publish(const std::vector<Change>& changes, const std::map<std::string, Value>& trees) {
  std::unique_lock lock(publishing);
  for (const Change& change : changes) listeners.Publish(change);
  if (queryListeners.Count() == 0) return;
  std::vector<const Value*> after;
  std::set<std::string> changed;
  for (const Change& change : changes) {
    const std::string& key = change.path.front();
    changed.insert(key);
    const auto tree = trees.find(key);
    after.push_back(change.after && tree != trees.end() ? &tree->second : nullptr);
  }
  queryListeners.Publish(changes, after, [&](const Path& path, const Query& query, const QueryResult* previous) {
    return EvaluateQuery(path, query, previous, &changed);
  });
}

WriteResult Database::Evaluate(const Write& write, Staging& staging, std::vector<Change>& changes) {
  using Outcome = WriteResult::Outcome;
  const std::string& key = write.path.front();
  const std::span<const std::string> below = std::span<const std::string>(write.path).subspan(1);
  const Child* current = staging.Current(key);
  std::optional<Value> tree;
  const auto currentTree = [&]() -> Value& {
    if (!tree) tree = current ? TreeOf(*current->text) : Value();
    return *tree;
  };
  const auto textAt = [&](const Value& child) {
    const Value* at = Find(child, below);
    return at ? Render(*at) : std::string("null");
  };

  WriteResult result;
  if (write.ifMatch) {
    const std::string now = !current ? "null" : below.empty() ? *current->text : textAt(currentTree());
    const std::string etag = EtagOf(now);
    if (*write.ifMatch != etag) {
      result.outcome = Outcome::PreconditionFailed;
      result.body = now;
      result.etag = etag;
      return result;
    }
  }
  if (current && !current->ownerHash.empty() &&
      (!write.auth || !SameHash(SecretHash(*write.auth), current->ownerHash))) {
    result.outcome = Outcome::Denied;
    return result;
  }

  Value next;
  std::shared_ptr<const std::string> nextText;
  if (below.empty() && write.kind != Write::Kind::Patch) {
    if (write.kind == Write::Kind::Put && write.text) nextText = write.text;
    else if (write.kind == Write::Kind::Put && !write.value.is_null())
      nextText = std::make_shared<const std::string>(Render(write.value));
  } else {
    next = std::move(currentTree());
    tree.reset();
    if (write.kind == Write::Kind::Patch) {
      Path place(below.begin(), below.end());
      place.emplace_back();
      for (const auto& [name, value] : write.value.get_ref<const Value::object_t&>()) {
        place.back() = name;
        Assign(next, place, value);
      }
    } else {
      Assign(next, below, write.kind == Write::Kind::Put ? write.value : Value());
    }
    if (!next.is_null()) nextText = std::make_shared<const std::string>(Render(next));
  }

  // A child of the root holds an object: one whose keys would read back as an array is refused.
  if (nextText && nextText->front() == '[')
    return Refused(400, "bad value: a child of the root holds an object, not an array (its keys are indexes)");
  const int64_t growth = static_cast<int64_t>(nextText ? nextText->size() : 0) -
                         static_cast<int64_t>(current ? current->text->size() : 0);
  if (auto refusal = quotas.Admit(write.client, key, nextText && !current, growth))
    return Refused(refusal->status, std::move(refusal->message));
  if (current && !nextText) quotas.Removed(key);

  const bool claims = nextText && (!current || current->ownerHash.empty());
  std::string ownerHash = current && nextText ? current->ownerHash : std::string();
  if (claims && write.auth && !GoodOwnerSecret(*write.auth))
    return Refused(400, "bad secret: the secret that makes a child its owner's is 16 to 128 visible ASCII characters");
  if (claims) {
    // The secret the writer chose (kept on its device), or one made here and given back once.
    if (!write.auth) result.secret = NewSecret();
    ownerHash = SecretHash(write.auth ? *write.auth : result.secret);
  }
  const bool changed = current ? !nextText || *nextText != *current->text : nextText != nullptr;
  if (changed) {
    Change change;
    change.path = write.path;
    change.patch = write.kind == Write::Kind::Patch;
    change.before = current ? current->text : nullptr;
    change.after = nextText;
    if (change.patch) {
      change.data = RenderMembers(write.value);
      for (const auto& [name, value] : write.value.get_ref<const Value::object_t&>()) change.members.push_back(name);
    } else {
      change.data = write.kind != Write::Kind::Put ? "null" : below.empty() && nextText ? *nextText : Render(write.value);
    }
    changes.push_back(std::move(change));
  }
  if (changed || claims) staging.Set(key, nextText ? std::optional<Child>(Child{nextText, ownerHash}) : std::nullopt);

  result.outcome = Outcome::Done;
  switch (write.kind) {
    case Write::Kind::Put:
      result.body = below.empty() && nextText ? *nextText : Render(write.value);
      break;
    case Write::Kind::Patch:
      result.body = RenderMembers(write.value);
      break;
    case Write::Kind::Delete:
      result.body = "null";
      break;
  }
  if (write.wantEtag || write.ifMatch)
    result.etag = EtagOf(!nextText ? "null" : below.empty() ? *nextText : textAt(next));
  return result;
}

}  // namespace dbserver
