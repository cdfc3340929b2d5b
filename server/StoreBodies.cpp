#include "server/StoreBodies.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "server/Value.h"

namespace dbserver {
namespace {

// Children, and keys, read from the store at a time.
constexpr size_t kPage = 64, kKeyPage = 4096;

// A body made of pieces, each made when the last one is used up.
class PiecesBody : public ReplyBody {
 public:
  size_t Size() const override { return size; }
  size_t Read(char* out, size_t max) override {
    size_t copied = 0;
    while (copied < max) {
      if (offset == pending.size()) {
        offset = 0;
        pending.clear();
        if (!Next()) break;
      }
      const size_t n = std::min(max - copied, pending.size() - offset);
      std::memcpy(out + copied, pending.data() + offset, n);
      copied += n;
      offset += n;
    }
    return copied;
  }

 protected:
  // The next piece into `pending` (empty on entry); false at the end.
  virtual bool Next() = 0;
  size_t size = 0;
  std::string pending;  // the piece being copied

 private:
  size_t offset = 0;
};

class StoredRoot : public PiecesBody {
 public:
  explicit StoredRoot(Store::Reader held) : reader(std::move(held)) {
    reader.BeginSnapshot();
    const RootSummary summary = reader.Summary();
    left = summary.count;
    empty = summary.count == 0;
    array = static_cast<int64_t>(summary.count) * 2 > summary.largestKey + 1;
    if (summary.count == 0) {
      size = 4;
      pending = "null";
    } else if (array) {
      // "[", "]", a text or "null" for every index up to the largest, with commas between them.
      size = 2 + summary.textBytes + 4 * (static_cast<uint64_t>(summary.largestKey) + 1 - summary.count) +
             static_cast<uint64_t>(summary.largestKey);
      pending = "[";
    } else {
      // "{", "}", and "key": before every text, with commas between them.
      size = 2 + summary.textBytes + summary.keyDigits + 3 * summary.count + (summary.count - 1);
      pending = "{";
    }
  }

 private:
  // A child with what comes before it, or the closing bracket.
  bool Next() override {
    if (closed) return false;
    if (left > 0 && page == children.size()) {
      children = reader.ChildrenAfter(last, std::min<uint64_t>(kPage, left));
      page = 0;
    }
    if (left == 0 || page == children.size()) {
      // Done. (A snapshot cannot lose children; if it did, the reply stops short of the size it
      // promised rather than send a text of another size.)
      reader.EndSnapshot();
      closed = true;
      if (left == 0 && !empty) pending = array ? "]" : "}";
      return !pending.empty();
    }
    const auto& [key, text] = children[page++];
    const int64_t number = *IntegerKey(key);
    const auto separate = [this] {
      if (written) pending += ',';
      written = true;
    };
    if (array) {
      for (int64_t index = last + 1; index < number; ++index) {
        separate();
        pending += "null";
      }
      separate();
    } else {
      separate();
      pending += Quote(key) + ":";
    }
    pending += text;
    last = number;
    --left;
    return true;
  }

  Store::Reader reader;
  bool array = false;
  uint64_t left = 0;  // children not yet read
  std::vector<std::pair<std::string, std::string>> children;
  size_t page = 0;    // the next of `children`
  int64_t last = -1;  // the key of the last child written
  bool empty = false, written = false, closed = false;
};

class StoredKeys : public PiecesBody {
 public:
  explicit StoredKeys(Store::Reader held) : reader(std::move(held)) {
    reader.BeginSnapshot();
    const RootSummary summary = reader.Summary();
    left = summary.count;
    // "{", "}", and "key":true for every key, with commas between them.
    size = left == 0 ? 4 : 2 + summary.keyDigits + 7 * left + (left - 1);
    pending = left == 0 ? "null" : "{";
  }

 private:
  // A page of keys, or the closing bracket.
  bool Next() override {
    if (closed) return false;
    const std::vector<int64_t> keys =
        left > 0 ? reader.KeysAfter(last, std::min<uint64_t>(kKeyPage, left)) : std::vector<int64_t>();
    for (const int64_t key : keys) {
      pending += last < 0 ? "\"" : ",\"";
      pending += std::to_string(key) + "\":true";
      last = key;
    }
    left -= keys.size();
    if (keys.empty()) {
      reader.EndSnapshot();
      closed = true;
      if (left == 0 && last >= 0) pending = "}";
    }
    return !pending.empty();
  }

  Store::Reader reader;
  uint64_t left = 0;
  int64_t last = -1;
  bool closed = false;
};

}  // namespace

std::unique_ptr<ReplyBody> StoredKeysBody(Store::Reader reader) {
  return std::make_unique<StoredKeys>(std::move(reader));
}

std::unique_ptr<ReplyBody> StoredRootBody(Store::Reader reader) {
  return std::make_unique<StoredRoot>(std::move(reader));
}

}  // namespace dbserver
