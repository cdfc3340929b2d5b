#include "server/ReplyBody.h"

#include <algorithm>
#include <cstring>

#include "server/Value.h"

namespace dbserver {
namespace {

// Copies from `text` at `*offset`; true when it is used up.
bool CopyFrom(std::string_view text, size_t& offset, char* out, size_t max, size_t& copied) {
  const size_t n = std::min(max - copied, text.size() - offset);
  std::memcpy(out + copied, text.data() + offset, n);
  copied += n;
  offset += n;
  return offset == text.size();
}

class Root : public ReplyBody {
 public:
  explicit Root(ChildTexts held) : children(std::move(held)) {
    int64_t largest = -1;
    for (const auto& [key, text] : children) largest = std::max<int64_t>(largest, *IntegerKey(key));
    array = static_cast<int64_t>(children.size()) * 2 > largest + 1;
    size = children.empty() ? 4 : 2;
    for (size_t i = 0; i < children.size(); ++i) size += Prefix(i).size() + children[i].second->size();
    pending = children.empty() ? "null" : (array ? "[" : "{") + Prefix(0);
  }
  size_t Size() const override { return size; }
  size_t Read(char* out, size_t max) override {
    size_t copied = 0;
    while (copied < max && !done) {
      if (inPrefix) {
        if (!CopyFrom(pending, offset, out, max, copied)) break;
        offset = 0;
        inPrefix = false;
        done = next == children.size();
        continue;
      }
      if (!CopyFrom(*children[next].second, offset, out, max, copied)) break;
      offset = 0;
      ++next;
      inPrefix = true;
      pending = next < children.size() ? Prefix(next) : array ? "]" : "}";
    }
    return copied;
  }

 private:
  // What comes before child `i`: its separator and, in an array, the nulls of absent indexes
  // before it; in an object its quoted key.
  std::string Prefix(size_t i) const {
    std::string out = i ? "," : "";
    if (!array) return out + Quote(children[i].first) + ":";
    const int64_t from = i ? *IntegerKey(children[i - 1].first) + 1 : 0;
    for (int64_t index = from; index < *IntegerKey(children[i].first); ++index) out += "null,";
    return out;
  }

  const ChildTexts children;
  bool array = false;
  size_t size = 0;
  // The reader's place: the text before child `next` while `inPrefix`, else inside that child.
  std::string pending;
  size_t next = 0, offset = 0;
  bool inPrefix = true, done = false;
};

class Text : public ReplyBody {
 public:
  explicit Text(std::shared_ptr<const std::string> text) : text(std::move(text)) {}
  size_t Size() const override { return text->size(); }
  size_t Read(char* out, size_t max) override {
    size_t copied = 0;
    CopyFrom(*text, offset, out, max, copied);
    return copied;
  }

 private:
  const std::shared_ptr<const std::string> text;
  size_t offset = 0;
};

class Framed : public ReplyBody {
 public:
  Framed(std::string head, std::unique_ptr<ReplyBody> body, std::string tail)
      : head(std::move(head)), body(std::move(body)), tail(std::move(tail)) {}
  size_t Size() const override { return head.size() + body->Size() + tail.size(); }
  size_t Read(char* out, size_t max) override {
    size_t copied = 0;
    if (headOffset < head.size()) CopyFrom(head, headOffset, out, max, copied);
    while (copied < max && !bodyDone) {
      const size_t n = body->Read(out + copied, max - copied);
      copied += n;
      bodyDone = n == 0;
    }
    if (bodyDone && copied < max) CopyFrom(tail, tailOffset, out, max, copied);
    return copied;
  }

 private:
  const std::string head;
  const std::unique_ptr<ReplyBody> body;
  const std::string tail;
  size_t headOffset = 0, tailOffset = 0;
  bool bodyDone = false;
};

}  // namespace

std::string ReplyBody::Text() {
  std::string out(Size(), '\0');
  size_t at = 0;
  while (at < out.size()) {
    const size_t n = Read(out.data() + at, out.size() - at);
    if (n == 0) break;
    at += n;
  }
  out.resize(at);
  return out;
}

std::unique_ptr<ReplyBody> RootBody(ChildTexts children) { return std::make_unique<Root>(std::move(children)); }

std::unique_ptr<ReplyBody> TextBody(std::shared_ptr<const std::string> text) {
  return std::make_unique<class Text>(std::move(text));
}

std::unique_ptr<ReplyBody> FramedBody(std::string head, std::unique_ptr<ReplyBody> body, std::string tail) {
  return std::make_unique<Framed>(std::move(head), std::move(body), std::move(tail));
}

}  // namespace dbserver
