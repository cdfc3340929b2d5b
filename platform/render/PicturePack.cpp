#include "platform/render/PicturePack.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Log.h"

namespace engine {
namespace {

struct Entry {
  uint64_t key;
  uint32_t format, width, height;
  uint32_t unused;  // written as zero, so that equal packs are equal files
  uint64_t check;
};
static_assert(sizeof(Entry) == 32);

constexpr uint32_t kMostRasters = 4096;
constexpr uint32_t kLargestSide = 16384;

// A checksum of the pixels, eight bytes at a time, quick enough for megabytes at each start.
uint64_t Check(const uint8_t* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ull ^ size;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    h = (h ^ word) * 0x9e3779b97f4a7c15ull;
    h ^= h >> 29;
  }
  for (; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
  return h;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

PicturePack::PicturePack(std::string file) : file_(std::move(file)) {
  if (!file_.empty()) reader_ = std::thread([this] { Read(); });
}

PicturePack::~PicturePack() {
  if (reader_.joinable()) reader_.join();
  if (writer_.joinable()) writer_.join();
}

uint64_t PicturePack::Key(std::string_view recipe) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : recipe) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

namespace {
// The file's bytes, mapped rather than read into memory of our own.
struct Mapping {
  void* at = MAP_FAILED;
  size_t size = 0;
  ~Mapping() {
    if (at != MAP_FAILED) ::munmap(at, size);
  }
};
}  // namespace

void PicturePack::Read() {
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // not written yet
  auto mapping = std::make_shared<Mapping>();
  struct stat about {};
  if (::fstat(fd, &about) == 0 && about.st_size > 0) {
    mapping->size = static_cast<size_t>(about.st_size);
    mapping->at = ::mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  const auto fail = [&](const std::string& why) {
    Log::Error("The picture cache " + file_ + " is damaged (" + why + "); its pictures are made anew");
    read_.clear();
    damaged_ = true;
  };
  if (mapping->at == MAP_FAILED) return fail("it cannot be read");
  const auto* data = static_cast<const uint8_t*>(mapping->at);
  const size_t size = mapping->size;
  uint32_t count = 0;
  if (size < sizeof kMagic + 4 || std::memcmp(data, kMagic, sizeof kMagic) != 0) return fail("not a picture cache");
  std::memcpy(&count, data + sizeof kMagic, 4);
  size_t at = sizeof kMagic + 4;
  if (count > kMostRasters || size - at < size_t{count} * sizeof(Entry)) return fail("its index is cut short");
  std::vector<Entry> entries(count);
  std::memcpy(entries.data(), data + at, entries.size() * sizeof(Entry));
  at += entries.size() * sizeof(Entry);
  for (const Entry& e : entries) {
    if (e.width == 0 || e.height == 0 || e.width > kLargestSide || e.height > kLargestSide ||
        SDL_BYTESPERPIXEL(e.format) != 4)
      return fail("a picture of no size or format");
    const size_t bytes = size_t{e.width} * e.height * 4;
    if (size - at < bytes) return fail("its pictures are cut short");
    if (Check(data + at, bytes) != e.check) return fail("a picture's pixels are not those written");
    read_[e.key] = Raster{e.format, static_cast<int>(e.width), static_cast<int>(e.height), data + at, mapping};
    at += bytes;
  }
  if (at != size) fail("it runs on past its pictures");
}

void PicturePack::WaitForReading() {
  if (reader_.joinable()) reader_.join();
}

SDL_Surface* PicturePack::Find(uint64_t key) {
  WaitForReading();
  auto it = read_.find(key);
  if (it == read_.end()) return nullptr;
  Raster& r = it->second;
  return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(r.pixels), r.width, r.height, 32, r.width * 4,
                                            r.format);
}

void PicturePack::Keep(uint64_t key, const SDL_Surface* raster) {
  if (file_.empty() || shown_ || !raster || raster->format->BytesPerPixel != 4 || kept_.count(key)) return;
  const size_t bytes = static_cast<size_t>(raster->w) * raster->h * 4;
  if (keptBytes_ + bytes > kMostBytes) return;  // a first frame long in coming keeps no more
  keptBytes_ += bytes;
  if (auto it = read_.find(key); it != read_.end()) {
    kept_[key] = std::move(it->second);  // the same raster: moved, not copied
    read_.erase(it);
    return;
  }
  keptNew_ = true;
  auto copy = std::make_shared<std::vector<uint8_t>>(bytes);
  for (int y = 0; y < raster->h; ++y)
    std::memcpy(copy->data() + static_cast<size_t>(y) * raster->w * 4,
                static_cast<const uint8_t*>(raster->pixels) + static_cast<size_t>(y) * raster->pitch,
                static_cast<size_t>(raster->w) * 4);
  kept_[key] = Raster{raster->format->format, raster->w, raster->h, copy->data(), copy};
}

void PicturePack::FirstFrameShown() {
  if (file_.empty() || shown_) return;
  shown_ = true;
  WaitForReading();
  // The file is written again when a raster shown was not read, or one read was not shown.
  const bool same = !damaged_ && !keptNew_ && read_.empty();
  read_.clear();
  if (same) {
    kept_.clear();
    return;
  }
  writer_ = std::thread([this, rasters = std::move(kept_)]() mutable { Write(std::move(rasters)); });
}

void PicturePack::Write(std::map<uint64_t, Raster> rasters) const {
  const std::string fresh = file_ + ".new";
  const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  const auto count = static_cast<uint32_t>(rasters.size());
  ok = ok && WriteAll(fd, kMagic, sizeof kMagic) && WriteAll(fd, &count, 4);
  const auto bytes = [](const Raster& r) { return static_cast<size_t>(r.width) * r.height * 4; };
  for (const auto& [key, r] : rasters) {
    const Entry e{key, r.format, static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), 0,
                  Check(r.pixels, bytes(r))};
    ok = ok && WriteAll(fd, &e, sizeof e);
  }
  for (const auto& [key, r] : rasters) ok = ok && WriteAll(fd, r.pixels, bytes(r));
  ok = ok && ::fsync(fd) == 0;
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (ok && ::rename(fresh.c_str(), file_.c_str()) == 0) return;
  Log::Warning("The picture cache " + file_ + " cannot be written: " + std::strerror(ok ? errno : error) +
               "; the next start makes its first pictures anew");
  ::unlink(fresh.c_str());
}

}  // namespace engine
