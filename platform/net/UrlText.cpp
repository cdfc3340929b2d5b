/*
 * Cuts addresses and free text down for log lines, and addresses for comparison. ShownUrl starts
 * from PlaceOf's result, then drops what stands before the host; ShownText filters byte by byte.
 */
#include "platform/net/UrlText.h"

namespace engine::net {

std::string_view PlaceOf(std::string_view url) { return url.substr(0, url.find_first_of("?#")); }

std::string ShownUrl(std::string_view url) {
  std::string_view place = PlaceOf(url);
  const size_t scheme = place.find("://");
  const size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t hostEnd = place.find('/', hostStart);
  const std::string_view authority = place.substr(hostStart, hostEnd == std::string_view::npos ? hostEnd : hostEnd - hostStart);
  std::string shown(place.substr(0, hostStart));
  // The last "@" counts, so that a password holding an "@" is cut whole.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos)
    shown.append(authority.substr(at + 1));
  else
    shown.append(authority);
  if (hostEnd != std::string_view::npos) shown.append(place.substr(hostEnd));
  return shown;
}

std::string ShownText(std::string_view text, size_t limit) {
  std::string shown;
  bool secret = false;
  for (const char c : text) {
    if (shown.size() >= limit) {
      shown += "...";
      break;
    }
    const auto u = static_cast<unsigned char>(c);
    // White space, a control character or a quote ends the secret and is itself kept: "GET a?k=1
    // ok" becomes "GET a?... ok".
    if (secret && (u <= ' ' || c == '\'' || c == '"')) secret = false;
    if (secret) continue;
    if (c == '?') {
      secret = true;
      shown += "?...";
      continue;
    }
    shown += u < 0x20 || u == 0x7f ? ' ' : c;
  }
  return shown;
}

}  // namespace engine::net
