// The first frame's rasters kept from one start to the next: what comes back, when the file is
// written again, and what a damaged file does.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "platform/render/PicturePack.h"
#include "tests/platform/ServicesTempFolder.h"

using namespace engine;

namespace {

// A surface of that format whose pixel (x, y) is made of x, y and `seed`; its rows padded when
// `padded`, as SDL's own surfaces may be.
SDL_Surface* Raster(int w, int h, Uint32 format, int seed, bool padded = false) {
  const int pitch = w * 4 + (padded ? 12 : 0);
  auto* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
  if (padded) {
    SDL_FreeSurface(s);
    auto* pixels = static_cast<Uint8*>(SDL_calloc(static_cast<size_t>(pitch) * h, 1));
    s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, format);
    s->flags &= ~SDL_PREALLOC;  // freed with the surface
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = static_cast<Uint32>(x * 7 + y * 131 + seed * 65537);
  return s;
}

bool SamePixels(const SDL_Surface* a, const SDL_Surface* b) {
  if (!a || !b || a->w != b->w || a->h != b->h || a->format->format != b->format->format) return false;
  for (int y = 0; y < a->h; ++y)
    if (std::memcmp(static_cast<const Uint8*>(a->pixels) + y * a->pitch, static_cast<const Uint8*>(b->pixels) + y * b->pitch,
                    static_cast<size_t>(a->w) * 4) != 0)
      return false;
  return true;
}

std::string Bytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const std::string& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

class PicturePackTest : public ::testing::Test {
 protected:
  PicturePackTest() {
    Log::SetEcho(false);
    Log::Clear();
    a = Raster(5, 3, SDL_PIXELFORMAT_RGBA32, 1, true);
    b = Raster(2, 4, SDL_PIXELFORMAT_ARGB8888, 2);
  }
  ~PicturePackTest() override {
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
  }
  // A start that keeps the rasters `kept` (key, surface) and shows its first frame.
  void Start(const std::vector<std::pair<uint64_t, SDL_Surface*>>& kept) {
    PicturePack pack(file);
    for (const auto& [key, s] : kept) pack.Keep(key, s);
    pack.FirstFrameShown();
  }
  // The raster under `key` at a start, or null; its pixels copied out of the pack.
  SDL_Surface* Found(uint64_t key) {
    PicturePack pack(file);
    SDL_Surface* s = pack.Find(key);
    SDL_Surface* copy = s ? SDL_ConvertSurfaceFormat(s, s->format->format, 0) : nullptr;
    if (s) SDL_FreeSurface(s);
    return copy;
  }
  long long Written() const {
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_ino) * 1000000000LL + st.st_mtim.tv_nsec : -1;
  }

  engine_test::TempFolder folder;
  const std::string file = folder / "first-frame.pictures";
  SDL_Surface* a = nullptr;
  SDL_Surface* b = nullptr;
  const uint64_t keyA = PicturePack::Key("a"), keyB = PicturePack::Key("b");
};

TEST_F(PicturePackTest, RastersKeptAtOneStartComeBackAtTheNext) {
  EXPECT_EQ(Found(keyA), nullptr) << "nothing before the first start";
  Start({{keyA, a}, {keyB, b}});
  for (const auto& [key, want] : {std::pair{keyA, a}, std::pair{keyB, b}}) {
    SDL_Surface* got = Found(key);
    EXPECT_TRUE(SamePixels(got, want)) << "same size, format and pixels, whatever the rows' padding";
    if (got) SDL_FreeSurface(got);
  }
  EXPECT_EQ(Found(PicturePack::Key("c")), nullptr);
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(PicturePackTest, TheFileIsWrittenAgainOnlyWhenTheFirstFrameShowsOtherRasters) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, SDL_Surface*>> next;
    bool rewritten;
    bool keepsB;
  };
  const std::vector<Case> cases = {
      {"the same rasters", {{keyA, a}, {keyB, b}}, false, true},
      {"one raster fewer", {{keyA, a}}, true, false},
      {"a raster more", {{keyA, a}, {keyB, b}, {PicturePack::Key("c"), a}}, true, true},
  };
  for (const Case& c : cases) {
    Start({{keyA, a}, {keyB, b}});
    const long long before = Written();
    {
      PicturePack pack(file);
      for (const auto& [key, s] : c.next) {
        SDL_Surface* found = pack.Find(key);  // as the renderer does: the found one is kept
        pack.Keep(key, found ? found : s);
        if (found) SDL_FreeSurface(found);
      }
      pack.FirstFrameShown();
      pack.Keep(PicturePack::Key("later"), a);  // after the first frame: not kept
    }
    EXPECT_EQ(Written() != before, c.rewritten) << c.what;
    SDL_Surface* foundB = Found(keyB);
    EXPECT_EQ(foundB != nullptr, c.keepsB) << c.what;
    if (foundB) SDL_FreeSurface(foundB);
    EXPECT_EQ(Found(PicturePack::Key("later")), nullptr) << c.what;
    EXPECT_FALSE(Log::HasErrors()) << c.what;
  }
}

TEST_F(PicturePackTest, ADamagedFileIsLoggedAndItsPicturesMadeAnew) {
  Start({{keyA, a}, {keyB, b}});
  const std::string good = Bytes(file);
  const size_t index = sizeof PicturePack::kMagic + 4;
  const size_t pixels = index + 2 * 32;
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const std::vector<Case> cases = {
      {"another kind of file", [](std::string& f) { f = "{\"not\": \"pictures\"}"; }},
      {"empty", [](std::string& f) { f.clear(); }},
      {"cut in its index", [&](std::string& f) { f.resize(index + 20); }},
      {"cut in its pixels", [&](std::string& f) { f.resize(f.size() - 5); }},
      {"a pixel changed", [&](std::string& f) { f[pixels + 9] ^= 0x10; }},
      {"bytes after its pictures", [](std::string& f) { f += "xyz"; }},
      {"a huge count", [&](std::string& f) { f.replace(sizeof PicturePack::kMagic, 4, "\xff\xff\xff\x7f", 4); }},
      {"a picture of no width", [&](std::string& f) { f.replace(index + 12, 4, std::string(4, '\0')); }},
  };
  for (const Case& c : cases) {
    Log::Clear();
    std::string bad = good;
    c.damage(bad);
    Put(file, bad);
    EXPECT_EQ(Found(keyA), nullptr) << c.what;
    EXPECT_TRUE(Log::Contains("is damaged", Log::Level::Error)) << c.what;
    Start({{keyA, a}, {keyB, b}});  // the same rasters as before the damage: written again all the same
    EXPECT_EQ(Bytes(file), good) << c.what;
  }
}

TEST_F(PicturePackTest, AFileThatCannotBeWrittenIsAWarningAndLosesNothingElse) {
  const std::string unwritable = folder / "missing-folder/first-frame.pictures";
  {
    PicturePack pack(unwritable);
    pack.Keep(keyA, a);
    pack.FirstFrameShown();
  }
  EXPECT_TRUE(Log::Contains("cannot be written", Log::Level::Warning));
  EXPECT_FALSE(std::filesystem::exists(unwritable));
  EXPECT_FALSE(std::filesystem::exists(unwritable + ".new"));
}

TEST_F(PicturePackTest, APackWithoutAFileKeepsNothing) {
  PicturePack pack("");
  pack.Keep(keyA, a);
  pack.FirstFrameShown();
  EXPECT_EQ(pack.Find(keyA), nullptr);
  EXPECT_FALSE(Log::HasErrors());
}

}  // namespace
