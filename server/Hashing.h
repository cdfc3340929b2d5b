#pragma once
// ETags of values, and the owners' secrets: made from the kernel's random source and kept only
// as a hash.
#include <string>
#include <string_view>

namespace dbserver {

// The ETag of an absent value.
inline constexpr std::string_view kNullEtag = "null_etag";

// SHA-256 of `data` as 32 raw bytes.
std::string Sha256(std::string_view data);
std::string Hex(std::string_view bytes);

// The ETag of a value from its text: hex SHA-256, or null_etag for "null".
std::string EtagOf(std::string_view text);

// 128 random bits as 32 hex characters. Throws std::system_error when the kernel has none to give.
std::string NewSecret();
// Whether a secret a writer chose may make a child its own: whoever guesses it writes the child,
// so it must not be short.
bool GoodOwnerSecret(std::string_view secret);
// What is stored of a secret.
std::string SecretHash(std::string_view secret);
// Compares in a time that does not depend on where the two first differ.
bool SameHash(std::string_view a, std::string_view b);

}  // namespace dbserver
