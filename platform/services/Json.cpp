#include "platform/services/Json.h"

#include <exception>

namespace engine {

std::optional<Json> ParseJson(const std::string& text, std::string* error) noexcept {
  try {
    // The parser would stop quietly at a NUL and accept whatever came before it.
    if (const size_t nul = text.find('\0'); nul != std::string::npos) {
      if (error) *error = "parse error at byte " + std::to_string(nul + 1) + ": a NUL character is not JSON";
      return std::nullopt;
    }
    return Json::parse(text);
  } catch (const std::exception& e) {
    // Assigning the message could itself run out of memory; nothing may escape.
    try {
      if (error) *error = e.what();
    } catch (...) {
    }
  }
  return std::nullopt;
}

}  // namespace engine
