#pragma once
// A reply's body written in pieces as the client takes it, from the stored texts themselves:
// a reader of a large value holds references to the children's texts, never a copy of it all,
// however slowly it reads.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dbserver {

class ReplyBody {
 public:
  virtual ~ReplyBody() = default;
  // Bytes in all, known before the first is read.
  virtual size_t Size() const = 0;
  // Copies the next bytes, up to `max`; 0 at the end.
  virtual size_t Read(char* out, size_t max) = 0;
  // The rest as one text (for what must see it whole: pretty printing, an ETag).
  std::string Text();
};

using ChildTexts = std::vector<std::pair<std::string, std::shared_ptr<const std::string>>>;

// The root from its children's texts in key order: an array while they fill more than half of
// their indexes, an object otherwise; "null" without children.
std::unique_ptr<ReplyBody> RootBody(ChildTexts children);
// One stored text, shared with the tree.
std::unique_ptr<ReplyBody> TextBody(std::shared_ptr<const std::string> text);
// `head`, then `body`, then `tail`: a stream's first event around the value.
std::unique_ptr<ReplyBody> FramedBody(std::string head, std::unique_ptr<ReplyBody> body, std::string tail);

}  // namespace dbserver
