#include "server/Target.h"

namespace dbserver {
namespace {

constexpr std::string_view kSuffix = ".json";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Decode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return false;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// Names from the query go back to the client in the message; keep them short.
std::string Shown(std::string_view name) {
  return Quote(name.size() > 40 ? std::string(name.substr(0, 40)) + "..." : std::string(name));
}

std::optional<TargetError> ParsePath(std::string_view stem, Path& path) {
  path.clear();
  if (stem == "/") return std::nullopt;
  if (stem.back() == '/') stem.remove_suffix(1);
  std::string_view rest = stem.substr(1);
  while (true) {
    const size_t slash = rest.find('/');
    const std::string_view raw = rest.substr(0, slash);
    if (raw.empty()) return TargetError{400, "bad path: it has an empty key"};
    std::string key;
    if (!Decode(raw, key)) return TargetError{400, "bad path: a broken percent escape"};
    if (key == "..") return TargetError{400, "bad path: '..' is not a key"};
    if (const std::string problem = KeyProblem(key); !problem.empty())
      return TargetError{400, "bad path: " + problem};
    path.push_back(std::move(key));
    if (path.size() > static_cast<size_t>(kMaxDepth))
      return TargetError{400, "bad path: deeper than " + std::to_string(kMaxDepth) + " keys"};
    if (slash == std::string_view::npos) return std::nullopt;
    rest = rest.substr(slash + 1);
  }
}

std::optional<TargetError> ParseQuery(std::string_view query, Target& target) {
  bool seenAuth = false, seenShallow = false, seenPrint = false;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    std::string name, value;
    if (!Decode(part.substr(0, eq), name) ||
        !Decode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1), value))
      return TargetError{400, "bad query: a broken percent escape"};
    const auto once = [&](bool& seen) -> std::optional<TargetError> {
      if (seen) return TargetError{400, "bad query: " + Shown(name) + " is given twice"};
      seen = true;
      return std::nullopt;
    };
    if (name == "auth") {
      if (auto error = once(seenAuth)) return error;
      target.auth = std::move(value);
    } else if (name == "shallow") {
      if (auto error = once(seenShallow)) return error;
      if (value != "true" && value != "false") return TargetError{400, "bad query: shallow is true or false"};
      target.shallow = value == "true";
    } else if (name == "print") {
      if (auto error = once(seenPrint)) return error;
      if (value == "pretty") target.print = Print::Pretty;
      else if (value == "silent") target.print = Print::Silent;
      else return TargetError{400, "bad query: print is pretty or silent"};
    } else if (name == "orderBy" || name == "limitToFirst" || name == "limitToLast" || name == "startAt" ||
               name == "endAt" || name == "equalTo") {
      if (!target.query.emplace(name, std::move(value)).second)
        return TargetError{400, "bad query: " + Shown(name) + " is given twice"};
    } else {
      return TargetError{400, "bad query: " + Shown(name) + " is not supported"};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<TargetError> ParseTarget(std::string_view raw, Target& target) {
  target = Target();
  if (raw.empty() || raw.front() != '/') return TargetError{400, "bad path: it must start with /"};
  const size_t question = raw.find('?');
  const std::string_view path = raw.substr(0, question);
  if (path.size() < kSuffix.size() + 1 || path.substr(path.size() - kSuffix.size()) != kSuffix)
    return TargetError{404, "not found: paths end in .json"};
  if (auto error = ParsePath(path.substr(0, path.size() - kSuffix.size()), target.path)) return error;
  if (question != std::string_view::npos)
    if (auto error = ParseQuery(raw.substr(question + 1), target)) return error;
  return std::nullopt;
}

}  // namespace dbserver
