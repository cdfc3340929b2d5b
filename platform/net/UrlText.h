#pragma once
// Addresses as the database client shows and compares them. An address may carry a secret in
// its query ("?auth=..."), so no log line shows one whole.
#include <string>
#include <string_view>

namespace engine::net {

// `url` without its query, fragment and user name or password: what a log line may show.
std::string ShownUrl(std::string_view url);

// The part of `url` that names the place written: everything before the query or fragment.
std::string_view PlaceOf(std::string_view url);

// A text from libcurl or a server, made fit for a log line: secrets after a "?" cut, line breaks
// and other control characters replaced, at most `limit` bytes.
std::string ShownText(std::string_view text, size_t limit = 200);

}  // namespace engine::net
