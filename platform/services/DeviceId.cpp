#include "platform/services/DeviceId.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>

#include "platform/core/Log.h"
#include "platform/services/KeyValueStore.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
constexpr size_t kLength = 32;

bool IsIdentifier(const std::string& text) {
  return text.size() == kLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string NewIdentifier() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::string id;
  while (id.size() < kLength) {
    for (unsigned bits = device(), n = 0; n < 8 && id.size() < kLength; ++n, bits >>= 4)
      id += kDigits[bits & 0xf];
  }
  return id;
}

std::string ErrnoText() { return std::generic_category().message(errno); }

// Written beside the final name and renamed over it, so the file always holds a whole id.
bool Publish(const fs::path& file, const std::string& id) {
  const fs::path temporary = file.string() + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    Log::Error("DeviceIdentifier: cannot write '" + temporary.string() + "': " + ErrnoText());
    return false;
  }
  const bool written = ::write(fd, id.data(), id.size()) == static_cast<ssize_t>(id.size()) && ::fsync(fd) == 0;
  const std::string writeError = written ? "" : ErrnoText();
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    Log::Error("DeviceIdentifier: cannot store '" + file.string() + "': " + (written ? ErrnoText() : writeError));
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<std::string> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // A longer file is damaged anyway; reading one byte more is enough to tell.
  std::string text(kLength + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

std::string DeviceIdentifier(const std::string& folder) {
  // Two threads asking at once on first run must not make two ids.
  static std::mutex mutex;
  std::lock_guard lock(mutex);

  const fs::path file = fs::path(folder) / "device-id";
  std::error_code error;
  const bool exists = fs::exists(file, error);
  if (exists) {
    if (const auto text = ReadFile(file); text && IsIdentifier(*text)) return *text;
    Log::Error("DeviceIdentifier: '" + file.string() + "' is damaged or unreadable; making a new identifier");
  }
  fs::create_directories(folder, error);
  const std::string id = NewIdentifier();
  // Unstored, the id still serves this run; the next run makes another.
  Publish(file, id);
  return id;
}

std::string DeviceIdentifier() { return DeviceIdentifier(fs::path(DefaultStorePath()).parent_path().string()); }

}  // namespace engine
