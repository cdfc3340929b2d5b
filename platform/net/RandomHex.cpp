#include "platform/net/RandomHex.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace engine::net {
namespace {

void RandomBytes(unsigned char* bytes, size_t count) {
  size_t filled = 0;
  while (filled < count) {
    const ssize_t n = getrandom(bytes + filled, count - filled, 0);
    if (n > 0) {
      filled += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (filled == count) return;
  // Kernels without getrandom still have the device.
  std::random_device device("/dev/urandom");
  for (; filled < count; ++filled) bytes[filled] = static_cast<unsigned char>(device());
}

}  // namespace

std::string RandomHex(size_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string bytes(count, '\0');
  RandomBytes(reinterpret_cast<unsigned char*>(bytes.data()), count);
  std::string hex;
  for (const unsigned char b : bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return hex;
}

}  // namespace engine::net
