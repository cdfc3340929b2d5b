// Pictures and see-through fills drawn from copies made once: where they are used, what
// they look like beside SDL's own drawing, and that a size or tint that keeps changing makes none.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/render/DrawList.h"
#include "platform/render/SteadyCopies.h"

using engine::DrawList;
using engine::SteadyCopies;

namespace {

constexpr SDL_Color kWhite{255, 255, 255, 255};

// The software renderer on a small surface of noise, a picture of colour and alpha gradients in
// the format pictures are made in, and the copies.
class SteadyCopiesTest : public ::testing::Test {
 protected:
  SteadyCopiesTest() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = SDL_CreateSoftwareRenderer(surface);
    SDL_Surface* art = SDL_CreateRGBSurfaceWithFormat(0, 16, 12, 32, SDL_PIXELFORMAT_RGBA32);
    auto* px = static_cast<Uint32*>(art->pixels);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x)
        px[y * 16 + x] = SDL_MapRGBA(art->format, static_cast<Uint8>(x * 16), static_cast<Uint8>(255 - y * 20),
                                     static_cast<Uint8>(x * y * 3), static_cast<Uint8>(x < 2 ? 0 : 40 + x * 13 + y));
    texture = SDL_CreateTextureFromSurface(sdl, art);
    SDL_FreeSurface(art);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    copies = std::make_unique<SteadyCopies>(sdl, SDL_PIXELFORMAT_RGBA32);
  }
  ~SteadyCopiesTest() override {
    copies.reset();
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
  }

  std::vector<Uint32> Pixels(const DrawList& list, const DrawList::StandIns* standIns) {
    SDL_RenderSetClipRect(sdl, nullptr);
    auto* p = static_cast<Uint32*>(surface->pixels);
    for (int i = 0; i < kW * kH; ++i) p[i] = 0xff000000u | (static_cast<Uint32>(i) * 2654435761u >> 8);
    list.Replay(sdl, 0, standIns);
    SDL_RenderPresent(sdl);
    return {p, p + kW * kH};
  }

  // The largest difference of a channel between two pictures.
  static int Apart(const std::vector<Uint32>& a, const std::vector<Uint32>& b) {
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
      for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(static_cast<int>(a[i] >> shift & 255) - static_cast<int>(b[i] >> shift & 255)));
    return most;
  }

  static constexpr int kW = 48, kH = 150;  // taller than a rectangle's strip
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  SDL_Texture* texture = nullptr;
  std::unique_ptr<SteadyCopies> copies;
};

}  // namespace

TEST_F(SteadyCopiesTest, ASteadyCallIsDrawnFromItsCopyWithinTwoLevelsOfSdlsOwnDrawing) {
  struct Case {
    const char* name;
    std::function<void(DrawList&)> draw;
    std::optional<SDL_Rect> clip = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"scaled down and tinted",
       [&](DrawList& l) { l.Copy(texture, {31, 78, 140, 255}, SDL_BLENDMODE_BLEND, nullptr, {5, 4, 11, 9}); }},
      {"scaled up, see-through, at a place between pixels",
       [&](DrawList& l) { l.CopyEx(texture, {245, 197, 66, 120}, SDL_BLENDMODE_BLEND, {2.5f, 3.7f, 30.6f, 20.2f}, 0, nullptr, SDL_FLIP_NONE); }},
      {"at its own size, untinted",
       [&](DrawList& l) { l.Copy(texture, kWhite, SDL_BLENDMODE_BLEND, nullptr, {7, 6, 16, 12}); }},
      {"partly off the target",
       [&](DrawList& l) { l.CopyEx(texture, {200, 210, 220, 255}, SDL_BLENDMODE_BLEND, {-6.5f, 25, 20, 15}, 0, nullptr, SDL_FLIP_NONE); }},
      // SDL scales the part left by a clip rectangle anew (a row under a list's edge shifts as it
      // scrolls); a copy is the whole picture cut.
      {"cut by a clip rectangle",
       [&](DrawList& l) { l.Copy(texture, {11, 27, 63, 128}, SDL_BLENDMODE_BLEND, nullptr, {4, 4, 30, 20}); },
       SDL_Rect{10, 10, 20, 12}},
      {"a see-through fill", [](DrawList& l) { l.Fill({3.3f, 2.6f, 30.5f, 17.8f}, {27, 56, 124, 180}, SDL_BLENDMODE_BLEND); }},
      {"a see-through fill taller than a strip",
       [](DrawList& l) { l.Fill({2.5f, 1.2f, 40, 140.6f}, {0, 0, 0, 90}, SDL_BLENDMODE_BLEND); }},
      {"a blended opaque fill past the edges",
       [](DrawList& l) { l.Fill({-4, 20, 60, 9}, {200, 30, 30, 255}, SDL_BLENDMODE_BLEND); }},
  };
  const std::vector<Uint32> noise = Pixels(DrawList{}, nullptr);
  for (const Case& c : cases) {
    DrawList list, whole;
    if (c.clip) list.Clip(&*c.clip);
    c.draw(list);
    c.draw(whole);
    std::vector<Uint32> sdlsOwn = Pixels(whole, nullptr);
    const auto outside = [&](size_t i) {
      const int x = static_cast<int>(i) % kW, y = static_cast<int>(i) / kW;
      return c.clip && (x < c.clip->x || y < c.clip->y || x >= c.clip->x + c.clip->w || y >= c.clip->y + c.clip->h);
    };
    for (size_t i = 0; i < sdlsOwn.size(); ++i)
      if (outside(i)) sdlsOwn[i] = noise[i];

    const size_t call = list.Size() - 1;
    ASSERT_EQ(copies->Prepare(list)[call], nullptr) << c.name << ": drawn once, not yet steady";
    const DrawList::StandIns& standIns = copies->Prepare(list);
    ASSERT_NE(standIns[call], nullptr) << c.name << ": drawn in two frames running";
    const std::vector<Uint32> fromCopy = Pixels(list, &standIns);
    // Over noise, a copy a pixel off its place or size would be far from SDL's drawing at its edges.
    EXPECT_LE(Apart(fromCopy, sdlsOwn), 2) << c.name;
    EXPECT_NE(fromCopy, noise) << c.name << ": it drew";
    for (size_t i = 0; i < noise.size(); ++i) {
      if (outside(i)) {
        ASSERT_EQ(fromCopy[i], noise[i]) << c.name << ": drawn outside the clip";
      }
    }
  }
}

TEST_F(SteadyCopiesTest, CallsThatAreTurnedFlippedCutOrNotBlendedAreDrawnAsTheyAre) {
  const SDL_Color blend{100, 150, 200, 255};
  const SDL_Rect part{0, 0, 8, 8};
  const std::vector<std::pair<const char*, std::function<void(DrawList&)>>> cases = {
      {"turned", [&](DrawList& l) { l.CopyEx(texture, blend, SDL_BLENDMODE_BLEND, {4, 4, 20, 15}, 30, nullptr, SDL_FLIP_NONE); }},
      {"flipped", [&](DrawList& l) { l.CopyEx(texture, blend, SDL_BLENDMODE_BLEND, {4, 4, 20, 15}, 0, nullptr, SDL_FLIP_HORIZONTAL); }},
      {"a part of the picture", [&](DrawList& l) { l.Copy(texture, blend, SDL_BLENDMODE_BLEND, &part, {4, 4, 20, 15}); }},
      {"added, not blended", [&](DrawList& l) { l.Copy(texture, blend, SDL_BLENDMODE_ADD, nullptr, {4, 4, 20, 15}); }},
      {"less than a pixel wide", [&](DrawList& l) { l.Copy(texture, blend, SDL_BLENDMODE_BLEND, nullptr, {4, 4, 0.6f, 15}); }},
      {"an unblended fill, already a plain one", [&](DrawList& l) { l.Fill({4, 4, 20, 15}, blend, SDL_BLENDMODE_NONE); }},
      {"triangles",
       [](DrawList& l) {
         const SDL_Vertex v[3] = {{{4, 4}, {27, 56, 124, 180}, {0, 0}}, {{30, 4}, {27, 56, 124, 180}, {0, 0}}, {{4, 30}, {27, 56, 124, 180}, {0, 0}}};
         const int idx[3] = {0, 1, 2};
         l.Geometry(v, 3, idx, 3);
       }},
  };
  for (const auto& [name, draw] : cases) {
    DrawList list;
    draw(list);
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(copies->Prepare(list).at(0), nullptr) << name;
  }
  EXPECT_EQ(copies->Count(), 0u);
}

TEST_F(SteadyCopiesTest, OnlyASizeAndTintThatLastGetACopy) {
  const SDL_Color row{31, 78, 140, 255};
  {
    // A list's rows: the same picture, size and tint at several places make one copy at once.
    DrawList rows;
    for (int i = 0; i < 3; ++i) rows.Copy(texture, row, SDL_BLENDMODE_BLEND, nullptr, {2, 2.0f + i * 11, 40, 10});
    const DrawList::StandIns& standIns = copies->Prepare(rows);
    ASSERT_NE(standIns[0], nullptr);
    EXPECT_EQ(standIns[1], standIns[0]);
    EXPECT_EQ(standIns[2], standIns[0]);
    EXPECT_EQ(copies->Count(), 1u);
    // Scrolled: another place, the same copy.
    DrawList scrolled;
    scrolled.Copy(texture, row, SDL_BLENDMODE_BLEND, nullptr, {2, 7.5f, 40, 10});
    EXPECT_EQ(copies->Prepare(scrolled)[0], standIns[0]);
  }
  // A panel that grows, and one that fades, frame after frame.
  for (int frame = 0; frame < 12; ++frame) {
    DrawList growing;
    growing.CopyEx(texture, row, SDL_BLENDMODE_BLEND, {0, 0, 10.0f + frame * 2, 8.0f + frame}, 0, nullptr, SDL_FLIP_NONE);
    growing.Copy(texture, {255, 255, 255, static_cast<Uint8>(20 * frame)}, SDL_BLENDMODE_BLEND, nullptr, {5, 5, 30, 20});
    const DrawList::StandIns& standIns = copies->Prepare(growing);
    EXPECT_EQ(standIns[0], nullptr) << "frame " << frame;
    EXPECT_EQ(standIns[1], nullptr) << "frame " << frame;
  }
  EXPECT_EQ(copies->Count(), 0u) << "the rows' copy, unused since, is freed as well";
}

TEST_F(SteadyCopiesTest, ACopyGoesWithItsPicture) {
  DrawList list;
  list.Copy(texture, kWhite, SDL_BLENDMODE_BLEND, nullptr, {1, 1, 30, 20});
  list.Copy(texture, kWhite, SDL_BLENDMODE_BLEND, nullptr, {10, 10, 30, 20});
  ASSERT_NE(copies->Prepare(list)[0], nullptr);
  ASSERT_GT(copies->Bytes(), 0u);
  copies->Forget(texture);
  EXPECT_EQ(copies->Count(), 0u);
  EXPECT_EQ(copies->Bytes(), 0u);
  // A new picture may be given the old one's address: it is not drawn from the old copy.
  DrawList once;
  once.Copy(texture, kWhite, SDL_BLENDMODE_BLEND, nullptr, {1, 1, 30, 20});
  EXPECT_EQ(copies->Prepare(once)[0], nullptr);
}
