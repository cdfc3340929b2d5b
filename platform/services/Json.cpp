#include "platform/services/Json.h"

#include <exception>
#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace engine {
namespace {

class TooDeep : public std::runtime_error {
 public:
  explicit TooDeep(int maxDepth)
      : std::runtime_error("parse error: the text is nested deeper than " + std::to_string(maxDepth) + " levels") {}
};

// Watches the parser's events: refuses a container past the depth limit as it opens, before it
// joins the tree, and notes repeated member names when asked to.
class Watch {
 public:
  Watch(int maxDepth, std::optional<std::string>* repeatedKey) : maxDepth(maxDepth), repeatedKey(repeatedKey) {}

  bool operator()(int depth, nlohmann::detail::parse_event_t event, Json& parsed) {
    using Event = nlohmann::detail::parse_event_t;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        // `depth` counts the containers already open around this one.
        if (depth >= maxDepth) throw TooDeep(maxDepth);
        if (repeatedKey && event == Event::object_start) names.emplace_back();
        break;
      case Event::object_end:
        if (repeatedKey && !names.empty()) names.pop_back();
        break;
      case Event::key:
        if (repeatedKey && !names.empty() && !names.back().insert(parsed.get_ref<const std::string&>()).second &&
            !*repeatedKey)
          *repeatedKey = parsed.get_ref<const std::string&>();
        break;
      default:
        break;
    }
    return true;
  }

 private:
  int maxDepth;
  std::optional<std::string>* repeatedKey;
  std::vector<std::unordered_set<std::string>> names;  // the member names of each open object
};

}  // namespace

std::optional<Json> ParseJson(const std::string& text, std::string* error, int maxDepth,
                              std::optional<std::string>* repeatedKey) noexcept {
  try {
    if (repeatedKey) repeatedKey->reset();
    // The parser would stop quietly at a NUL and accept whatever came before it.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) {
      if (error) *error = "parse error at byte " + std::to_string(nul + 1) + ": a NUL character is not JSON";
      return std::nullopt;
    }
    return Json::parse(text, Watch(maxDepth, repeatedKey));
  } catch (const std::exception& e) {
    // Assigning the message could itself run out of memory; nothing may escape.
    try {
      if (error) *error = e.what();
      if (repeatedKey) repeatedKey->reset();
    } catch (...) {
    }
  }
  return std::nullopt;
}

}  // namespace engine
