#pragma once
// Secrets and tokens from the kernel's random source.
#include <cstddef>
#include <string>

namespace engine::net {

// `bytes` random bytes as twice as many lower-case hex digits.
std::string RandomHex(size_t bytes);

}  // namespace engine::net
