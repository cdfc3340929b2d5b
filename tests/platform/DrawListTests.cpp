// A frame's list of drawing calls: which calls later ones paint over, and that leaving those out
// changes no pixel.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/render/DrawList.h"

using engine::DrawList;

namespace {

constexpr SDL_Color kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

// An upright rectangle (or one turned by `degrees` about its middle) of two triangles, as the
// renderer makes a plain quad.
void Rectangle(DrawList& list, float x, float y, float w, float h, SDL_Color color, float degrees = 0) {
  const float cx = x + w / 2, cy = y + h / 2, cs = std::cos(degrees * 3.14159265f / 180), sn = std::sin(degrees * 3.14159265f / 180);
  const float corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = {{cx + corners[i][0] * cs - corners[i][1] * sn, cy + corners[i][0] * sn + corners[i][1] * cs}, color, {0, 0}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  list.Geometry(v, 4, idx, 6);
}

// The software renderer on a small surface, where a list is replayed and read back.
class DrawListTest : public ::testing::Test {
 protected:
  DrawListTest() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = SDL_CreateSoftwareRenderer(surface);
    texture = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 4, 4);
    const Uint32 opaque[16] = {0xff00ff00u, 0xff00ff00u, 0xff00ff00u, 0xff00ff00u, 0xff00ff00u, 0xffffffffu,
                               0xffffffffu, 0xff00ff00u, 0xff00ff00u, 0xffffffffu, 0xffffffffu, 0xff00ff00u,
                               0xff00ff00u, 0xff00ff00u, 0xff00ff00u, 0xff00ff00u};
    SDL_UpdateTexture(texture, nullptr, opaque, 16);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  }
  ~DrawListTest() override {
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
  }

  std::vector<Uint32> Pixels(const DrawList& list) {
    SDL_RenderSetClipRect(sdl, nullptr);
    SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
    SDL_RenderClear(sdl);
    list.Replay(sdl);
    SDL_RenderPresent(sdl);
    const auto* p = static_cast<const Uint32*>(surface->pixels);
    return {p, p + kW * kH};
  }

  static constexpr int kW = 48, kH = 36;
  const SDL_Rect view{0, 0, kW, kH};
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  SDL_Texture* texture = nullptr;
};

}  // namespace

TEST_F(DrawListTest, ACallIsCoveredOnlyWhenLaterOpaqueCallsPaintEveryPixelItMayTouch) {
  struct Case {
    const char* name;
    std::function<void(DrawList&)> after;  // what is drawn after a red box at (5, 5) 20x15
    bool covered;
  };
  const std::vector<Case> cases = {
      {"an opaque fill over the view", [](DrawList& l) { l.Fill({0, 0, 48, 36}, kBlue, SDL_BLENDMODE_BLEND); }, true},
      {"the same without blending", [](DrawList& l) { l.Fill({0, 0, 48, 36}, kBlue, SDL_BLENDMODE_NONE); }, true},
      {"a header and a body that meet",
       [](DrawList& l) {
         l.Fill({0, 0, 48, 12}, kBlue, SDL_BLENDMODE_BLEND);
         Rectangle(l, 0, 12, 48, 24, kBlue);
       },
       true},
      {"a header and a body a row apart",
       [](DrawList& l) {
         l.Fill({0, 0, 48, 12}, kBlue, SDL_BLENDMODE_BLEND);
         l.Fill({0, 13, 48, 23}, kBlue, SDL_BLENDMODE_BLEND);
       },
       false},
      {"a fill that ends inside its last pixel", [](DrawList& l) { l.Fill({0, 0, 25.5f, 36}, kBlue, SDL_BLENDMODE_BLEND); }, false},
      {"a fill that starts inside its first pixel", [](DrawList& l) { l.Fill({4.5f, 0, 40, 36}, kBlue, SDL_BLENDMODE_BLEND); }, false},
      {"a translucent fill", [](DrawList& l) { l.Fill({0, 0, 48, 36}, {0, 0, 255, 254}, SDL_BLENDMODE_BLEND); }, false},
      {"an added fill", [](DrawList& l) { l.Fill({0, 0, 48, 36}, kBlue, SDL_BLENDMODE_ADD); }, false},
      {"an opaque upright rectangle", [](DrawList& l) { Rectangle(l, 0, 0, 48, 36, kBlue); }, true},
      {"a turned rectangle over all of it", [](DrawList& l) { Rectangle(l, -30, -30, 108, 96, kBlue, 30); }, false},
      {"a rectangle with a translucent corner",
       [](DrawList& l) {
         SDL_Vertex v[4] = {{{0, 0}, kBlue, {0, 0}}, {{48, 0}, kBlue, {0, 0}}, {{48, 36}, {0, 0, 255, 128}, {0, 0}}, {{0, 36}, kBlue, {0, 0}}};
         const int idx[6] = {0, 1, 2, 0, 2, 3};
         l.Geometry(v, 4, idx, 6);
       },
       false},
      {"a cover clipped to the top rows",
       [](DrawList& l) {
         const SDL_Rect top{0, 0, 48, 10};
         l.Clip(&top);
         l.Fill({0, 0, 48, 36}, kBlue, SDL_BLENDMODE_BLEND);
       },
       false},
  };
  for (const Case& c : cases) {
    DrawList list;
    list.Clip(&view);
    list.Fill({5, 5, 20, 15}, kRed, SDL_BLENDMODE_BLEND);
    c.after(list);
    list.FindCovered();
    EXPECT_EQ(list.Covered(1), c.covered) << c.name;
  }
}

TEST_F(DrawListTest, ACallIsNotCoveredByWhatIsDrawnBeforeIt) {
  DrawList list;
  list.Fill({0, 0, 48, 36}, kBlue, SDL_BLENDMODE_NONE);
  list.Fill({5, 5, 20, 15}, kRed, SDL_BLENDMODE_BLEND);
  list.FindCovered();
  EXPECT_FALSE(list.Covered(1));
  EXPECT_FALSE(list.Covered(0)) << "the red box paints only part of the view";
}

TEST_F(DrawListTest, LeavingOutTheCoveredCallsChangesNoPixel) {
  // A menu of fills, triangles and pictures, then a panel of a header and a body over most of it
  // (the body stops inside a pixel, so a sliver of the menu shows), then what the panel holds.
  DrawList list;
  list.Clip(&view);
  list.Fill({0, 0, 48, 36}, {10, 20, 30, 255}, SDL_BLENDMODE_NONE);
  Rectangle(list, 3, 3, 10, 8, {200, 100, 0, 255});
  Rectangle(list, 20, 4, 12, 12, {0, 200, 100, 180}, 20);
  list.Copy(texture, {255, 255, 255, 255}, SDL_BLENDMODE_BLEND, nullptr, {30, 20, 12, 12});
  list.Fill({2, 25, 40, 9}, {90, 90, 200, 128}, SDL_BLENDMODE_BLEND);
  list.Copy(texture, {255, 128, 128, 255}, SDL_BLENDMODE_BLEND, nullptr, {40.5f, 30.5f, 6, 6});
  list.Fill({0, 0, 48, 10}, {0, 16, 54, 255}, SDL_BLENDMODE_BLEND);
  Rectangle(list, 0, 10, 48, 25.5f, {8, 97, 157, 255});
  Rectangle(list, 6, 14, 14, 10, {255, 209, 92, 255});
  list.Copy(texture, {255, 255, 255, 200}, SDL_BLENDMODE_BLEND, nullptr, {24, 14, 8, 8});
  Rectangle(list, 30, 14, 10, 10, {180, 40, 40, 255}, 45);
  const std::vector<Uint32> whole = Pixels(list);
  const size_t calls = list.Size();

  list.FindCovered();
  for (size_t i = 2; i <= 5; ++i) EXPECT_TRUE(list.Covered(i)) << "call " << i << " lies under the panel";
  EXPECT_FALSE(list.Covered(1)) << "the backdrop shows in the sliver";
  EXPECT_FALSE(list.Covered(6)) << "and so does the picture over it";
  list.DropCovered();
  EXPECT_EQ(list.Size(), calls - 4);
  EXPECT_EQ(Pixels(list), whole);
}

TEST_F(DrawListTest, ARectangleAHairShortOfAWholePixelIsDrawnAndCopiedAtThatPixel) {
  // A row scrolled far down is laid out 149.99976 pixels tall; cut to 149 it would be drawn, and
  // copied, at a size of its own every few frames.
  struct Case {
    SDL_FRect dst;
    SDL_Rect upright;
  };
  const Case cases[] = {
      {{2, 3, 19.99976f, 9.99976f}, {2, 3, 20, 10}},
      {{1.99976f, 3.0002f, 20, 10}, {2, 3, 20, 10}},
      {{2.5f, 3.9f, 20.5f, 9.9f}, {2, 3, 20, 9}},  // halves and tenths are what they are
  };
  for (const Case& c : cases) {
    DrawList list;
    list.Copy(texture, {255, 255, 255, 255}, SDL_BLENDMODE_BLEND, nullptr, c.dst);
    list.Fill(c.dst, {90, 90, 200, 128}, SDL_BLENDMODE_BLEND);
    for (size_t call = 0; call < 2; ++call) {
      DrawList::Upright u;
      ASSERT_TRUE(list.UprightAt(call, u));
      EXPECT_EQ(u.dst.x, c.upright.x);
      EXPECT_EQ(u.dst.y, c.upright.y);
      EXPECT_EQ(u.dst.w, c.upright.w) << c.dst.w;
      EXPECT_EQ(u.dst.h, c.upright.h) << c.dst.h;
    }
  }
}
