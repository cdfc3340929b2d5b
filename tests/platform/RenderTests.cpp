// Drawing, headless: scenes drawn to PNG files and read back, and the texture caches.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>

#include "platform/app/SurfaceBackend.h"
#include "platform/core/Log.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/Resources.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/HeadlessEngine.h"

using namespace engine;

namespace {

struct Rgba {
  int r, g, b, a;
};

// A drawn picture read back from its PNG file.
class Picture {
 public:
  explicit Picture(const std::string& file) : surface_(IMG_Load(file.c_str())) {
    if (surface_) {
      converted_ = SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_RGBA32, 0);
    }
  }
  ~Picture() {
    if (converted_) SDL_FreeSurface(converted_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  bool ok() const { return converted_ != nullptr; }
  int width() const { return converted_->w; }
  int height() const { return converted_->h; }
  // (x, y) from the top left, as the file stores it.
  Rgba At(int x, int y) const {
    if (x < 0 || y < 0 || x >= converted_->w || y >= converted_->h) {
      ADD_FAILURE() << "pixel (" << x << ", " << y << ") is outside the picture";
      return {-1, -1, -1, -1};
    }
    const auto* p = static_cast<const Uint8*>(converted_->pixels) + y * converted_->pitch + x * 4;
    return {p[0], p[1], p[2], p[3]};
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Surface* converted_ = nullptr;
};

::testing::AssertionResult Near(Rgba got, Rgba want, int tolerance = 6) {
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b << ") is not near ("
                                       << want.r << ", " << want.g << ", " << want.b << ")";
}

constexpr Rgba kBackground{0, 0, 255, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};

class RenderTest : public HeadlessEngineTest {
 protected:
  RenderTest() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    camera->GetComponent<Camera>()->backgroundColor = {0, 0, 1, 1};
  }

  // A plain square (no picture) of `size` world units at `at`.
  GameObjectPtr Square(const std::string& name, Vector3 at, Color color, float size = 1, int order = 0,
                       GameObject* parent = nullptr) {
    auto o = GameObject::Create(name, parent);
    o->localPosition = at;
    auto* sr = o->AddComponent<SpriteRenderer>();
    sr->color = color;
    sr->size = {size, size};
    sr->sortingOrder = order;
    return o;
  }

  // Draws the scene at 180x320 (a sixth of the reference, 32 pixels per world unit).
  Picture Draw() {
    const std::string file = folder / "frame.png";
    EXPECT_TRUE(DrawSceneToPng(engine.GetScene(), file, kW, kH));
    return Picture(file);
  }

  // World point to picture pixel at 180x320.
  static std::pair<int, int> Px(float x, float y) {
    return {static_cast<int>(kW / 2 + x * 32), static_cast<int>(kH / 2 - y * 32)};
  }

  static constexpr int kW = 180, kH = 320;
  engine_test::TempFolder folder;
};

// A scroll view of 400x400 reference pixels in the middle of a canvas of its own, and its content,
// as large as the view until a test says otherwise.
RectTransform* ScrollViewContent() {
  auto canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  auto view = GameObject::Create("View", canvas.get());
  auto* vrt = view->AddComponent<RectTransform>();
  vrt->offsetMin = {-200, -200};
  vrt->offsetMax = {200, 200};
  view->AddComponent<ScrollRect>();
  auto* content = GameObject::Create("Content", view.get())->AddComponent<RectTransform>();
  content->offsetMin = {-200, -200};
  content->offsetMax = {200, 200};
  return content;
}

}  // namespace

TEST_F(RenderTest, PngHasTheAskedSizeWithTheSpriteOverTheBackground) {
  Square("Red", {0, 0, 0}, {1, 0, 0, 1});
  Picture pic = Draw();
  ASSERT_TRUE(pic.ok());
  EXPECT_EQ(pic.width(), kW);
  EXPECT_EQ(pic.height(), kH);
  auto [cx, cy] = Px(0, 0);
  EXPECT_TRUE(Near(pic.At(cx, cy), kRed));
  // One world unit wide: 32 pixels, so 20 pixels off the centre is already background.
  EXPECT_TRUE(Near(pic.At(cx + 20, cy), kBackground));
  EXPECT_TRUE(Near(pic.At(cx, cy - 20), kBackground));
  EXPECT_TRUE(Near(pic.At(2, 2), kBackground));
  EXPECT_TRUE(Near(pic.At(kW - 3, kH - 3), kBackground));
}

TEST_F(RenderTest, VectorSpriteIsRasterisedWhereItIsDrawn) {
  auto o = GameObject::Create("Cube");
  o->localPosition = {1, 2, 0};
  o->AddComponent<SpriteRenderer>()->sprite = Sprite::Load("Figures/red_cube");
  ASSERT_TRUE(o->GetComponent<SpriteRenderer>()->sprite);
  Picture pic = Draw();
  ASSERT_TRUE(pic.ok());
  auto [x, y] = Px(1, 2);
  Rgba c = pic.At(x, y);
  EXPECT_GT(c.r, 150);
  EXPECT_LT(c.b, 140) << "the cube's red, not the blue background";
  auto [ox, oy] = Px(-1, -2);
  EXPECT_TRUE(Near(pic.At(ox, oy), kBackground));
}

TEST_F(RenderTest, HigherSortingOrderDrawsOnTopThenLaterInHierarchy) {
  struct Case {
    int firstOrder, secondOrder;
    Rgba seen;
  };
  const Case cases[] = {
      {0, 0, kGreen},   // same order: the later object
      {5, 0, kRed},     // the first has the higher order
      {-1, 3, kGreen},  // the second has
  };
  for (const auto& c : cases) {
    auto first = Square("First", {0, 0, 0}, {1, 0, 0, 1}, 1, c.firstOrder);
    auto second = Square("Second", {0, 0, 0}, {0, 1, 0, 1}, 1, c.secondOrder);
    Picture pic = Draw();
    auto [x, y] = Px(0, 0);
    EXPECT_TRUE(Near(pic.At(x, y), c.seen)) << "orders " << c.firstOrder << " and " << c.secondOrder;
    engine.GetScene().DestroyImmediate(first);
    engine.GetScene().DestroyImmediate(second);
  }
}

TEST_F(RenderTest, OnlyActiveObjectsWithEnabledComponentsAreDrawn) {
  auto parent = GameObject::Create("Parent");
  auto hiddenByParent = Square("InInactiveParent", {-1, 0, 0}, {1, 0, 0, 1}, 1, 0, parent.get());
  parent->SetActive(false);
  auto disabled = Square("Disabled", {1, 0, 0}, {1, 0, 0, 1});
  disabled->GetComponent<SpriteRenderer>()->SetEnabled(false);
  auto shown = Square("Shown", {0, 2, 0}, {1, 0, 0, 1});
  Picture pic = Draw();
  auto [ax, ay] = Px(-1, 0);
  auto [bx, by] = Px(1, 0);
  auto [cx, cy] = Px(0, 2);
  EXPECT_TRUE(Near(pic.At(ax, ay), kBackground));
  EXPECT_TRUE(Near(pic.At(bx, by), kBackground));
  EXPECT_TRUE(Near(pic.At(cx, cy), kRed));
}

TEST_F(RenderTest, ChildIsDrawnAtItsWorldPositionAndScale) {
  auto parent = GameObject::Create("Parent");
  parent->localPosition = {-1, 1.5f, 0};
  parent->localScale = {2, 2, 1};
  Square("Child", {0.5f, 0, 0}, {1, 0, 0, 1}, 1, 0, parent.get());  // world (0, 1.5), 2 units wide
  Picture pic = Draw();
  auto [x, y] = Px(0, 1.5f);
  EXPECT_TRUE(Near(pic.At(x, y), kRed));
  EXPECT_TRUE(Near(pic.At(x + 28, y), kRed)) << "scaled to two units by its parent";
  auto [lx, ly] = Px(0.5f, 0);
  EXPECT_TRUE(Near(pic.At(lx, ly), kBackground)) << "not at its local position";
}

TEST_F(RenderTest, RotatedSpriteTurnsAboutItsCentre) {
  auto bar = Square("Bar", {0, 0, 0}, {1, 0, 0, 1});
  bar->GetComponent<SpriteRenderer>()->size = {3, 0.5f};
  bar->localRotation = 90;  // now three units tall
  Picture pic = Draw();
  auto [x, y] = Px(0, 1.2f);
  EXPECT_TRUE(Near(pic.At(x, y), kRed));
  auto [sx, sy] = Px(1.2f, 0);
  EXPECT_TRUE(Near(pic.At(sx, sy), kBackground));
}

TEST_F(RenderTest, LineIsDrawnBetweenItsPoints) {
  auto o = GameObject::Create("Line");
  auto* line = o->AddComponent<LineRenderer>();
  line->startWidth = line->endWidth = 0.3f;
  line->startColor = line->endColor = {0, 1, 0, 1};
  line->SetPosition(0, {-2, -3, 0});
  line->SetPosition(1, {2, -3, 0});
  Picture pic = Draw();
  auto [mx, my] = Px(0, -3);
  EXPECT_TRUE(Near(pic.At(mx, my), kGreen));
  auto [ox, oy] = Px(0, -2.5f);
  EXPECT_TRUE(Near(pic.At(ox, oy), kBackground));
  line->SetEnabled(false);
  Picture hidden = Draw();
  EXPECT_TRUE(Near(hidden.At(mx, my), kBackground));
}

// The aim line is dotted: its dots keep their place among the frame's other drawings.
TEST_F(RenderTest, DottedLineIsDrawnInItsSortingOrder) {
  auto o = GameObject::Create("Dots");
  auto* line = o->AddComponent<LineRenderer>();
  line->startWidth = line->endWidth = 0.4f;
  line->startColor = line->endColor = {0, 1, 0, 1};
  line->dotSpacing = 1;  // dots at x = -1.5, -0.5, 0.5, 1.5
  line->sortingOrder = 1;
  line->SetPosition(0, {-2, -3, 0});
  line->SetPosition(1, {2, -3, 0});
  auto over = Square("Over", {1.5f, -3, 0}, {1, 0, 0, 1}, 1, 5);
  auto under = Square("Under", {-0.5f, -3, 0}, {1, 0, 0, 1}, 1, 0);
  Picture pic = Draw();
  auto [freeX, y] = Px(-1.5f, -3);
  EXPECT_TRUE(Near(pic.At(freeX, y), kGreen)) << "a dot";
  auto [gapX, gapY] = Px(-1.15f, -3);
  EXPECT_TRUE(Near(pic.At(gapX, gapY), kBackground)) << "between two dots";
  auto [overX, overY] = Px(1.5f, -3);
  EXPECT_TRUE(Near(pic.At(overX, overY), kRed)) << "under a square drawn later";
  auto [underX, underY] = Px(-0.5f, -3);
  EXPECT_TRUE(Near(pic.At(underX, underY), kGreen)) << "over a square drawn earlier";
}

TEST_F(RenderTest, TextMeshPutsInkAroundItsPoint) {
  auto o = GameObject::Create("Label");
  o->localPosition = {0, -1, 0};
  auto* t = o->AddComponent<TextMesh>();
  t->text = "88";
  t->color = {1, 1, 1, 1};
  t->characterSize = 1.5f;
  t->bold = true;
  Picture pic = Draw();
  // Some pixel near the text's centre is lit; far from it nothing is.
  int lit = 0;
  auto [x, y] = Px(0, -1);
  for (int dy = -15; dy <= 15; ++dy)
    for (int dx = -25; dx <= 25; ++dx)
      if (pic.At(x + dx, y + dy).r > 200) ++lit;
  EXPECT_GT(lit, 20);
  auto [fx, fy] = Px(0, 2);
  EXPECT_TRUE(Near(pic.At(fx, fy), kBackground));
}

TEST_F(RenderTest, ParticleBurstFliesOutAndFades) {
  auto o = GameObject::Create("Burst");
  auto* ps = o->AddComponent<ParticleSystem>();
  ps->count = 12;
  ps->destroyWhenDone = true;
  Frames(1);
  ASSERT_EQ(ps->Particles().size(), 12u) << "it bursts when it starts";
  Frames(10);
  float far = 0;
  for (const auto& p : ps->Particles()) far = std::max(far, p.position.Magnitude());
  EXPECT_GT(far, 0.3f) << "the particles fly out";
  for (const auto& p : ps->Particles()) EXPECT_LT(ps->ColorOf(p).a, 1.0f);
  Frames(60);
  EXPECT_FALSE(Exists(o)) << "gone with its last particle";
}

TEST_F(RenderTest, OverlayCanvasDrawsOverTheWorldAndBackgroundCanvasUnderIt) {
  Square("World", {0, 0, 0}, {1, 0, 0, 1}, 2);
  auto back = GameObject::Create("Back");
  auto* backCanvas = back->AddComponent<Canvas>();
  backCanvas->overlay = false;
  backCanvas->sortingOrder = -10;
  auto backImage = GameObject::Create("Fill", back.get());
  backImage->AddComponent<RectTransform>()->Stretch();
  backImage->AddComponent<Image>()->color = {0, 1, 0, 1};

  auto over = GameObject::Create("Over");
  over->AddComponent<Canvas>();
  auto corner = GameObject::Create("Corner", over.get());
  auto* rt = corner->AddComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0, 1};  // top left, 300x300 reference pixels: 50x50 here
  rt->offsetMin = {0, -300};
  rt->offsetMax = {300, 0};
  corner->AddComponent<Image>()->color = {1, 1, 1, 1};

  Picture pic = Draw();
  auto [x, y] = Px(0, 0);
  EXPECT_TRUE(Near(pic.At(x, y), kRed)) << "the world over the background canvas";
  EXPECT_TRUE(Near(pic.At(kW - 5, kH - 5), kGreen)) << "the background canvas under the world";
  EXPECT_TRUE(Near(pic.At(10, 10), {255, 255, 255, 255})) << "the overlay at the top left";
  EXPECT_TRUE(Near(pic.At(45, 10), {255, 255, 255, 255}));
  EXPECT_TRUE(Near(pic.At(55, 10), kGreen)) << "past its 50 pixels";
}

TEST_F(RenderTest, ScrollViewHidesWhatLiesOutsideIt) {
  RectTransform* content = ScrollViewContent();
  content->offsetMin = {-200, -800};  // four times as tall as the view, centred on it
  content->offsetMax = {200, 800};
  content->gameObject()->AddComponent<Image>()->color = {1, 0, 0, 1};
  Picture pic = Draw();
  EXPECT_TRUE(Near(pic.At(kW / 2, kH / 2), kRed));
  EXPECT_TRUE(Near(pic.At(kW / 2, kH / 2 - 30), kRed)) << "180 reference pixels up, inside the view";
  EXPECT_TRUE(Near(pic.At(kW / 2, kH / 2 - 40), kBackground)) << "240 reference pixels up, outside it";
}

TEST_F(RenderTest, WhatLiesBesideAShrunkenViewIsBlack) {
  SurfaceBackend backend(120, 200);
  const auto at = [&](int x, int y) {
    const auto* p = static_cast<const Uint8*>(backend.surface()->pixels) + y * backend.surface()->pitch + x * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
  };
  ASSERT_TRUE(backend.Present(engine.GetScene()));
  EXPECT_TRUE(Near(at(110, 190), kBackground)) << "the whole surface is the view";
  backend.Resize(60, 100);
  ASSERT_TRUE(backend.Present(engine.GetScene()));
  EXPECT_TRUE(Near(at(30, 50), kBackground)) << "inside the view";
  for (const auto& [x, y] : {std::pair{110, 50}, std::pair{30, 190}, std::pair{110, 190}})
    EXPECT_TRUE(Near(at(x, y), {0, 0, 0, 255})) << "beside it, at " << x << ", " << y;
}

// The caches work on a renderer of our own, so their counters can be read.
class RenderCacheTest : public RenderTest {
 protected:
  RenderCacheTest() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = SDL_CreateSoftwareRenderer(surface);
    renderer = std::make_unique<Renderer>(sdl);
  }
  ~RenderCacheTest() override {
    renderer.reset();
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
  }
  void Draw() { renderer->Draw(engine.GetScene()); }

  Text* Label(const std::string& text) {
    auto canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    auto label = GameObject::Create("Label", canvas.get());
    label->AddComponent<RectTransform>()->Stretch();
    auto* t = label->AddComponent<Text>();
    t->text = text;
    return t;
  }

  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<Renderer> renderer;
};

TEST_F(RenderCacheTest, TextIsRenderedOnceUntilItChanges) {
  Text* t = Label("Score 10");
  Draw();
  ASSERT_EQ(renderer->counters().textBuilds, 1);
  Draw();
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 1) << "unchanged text is not rebuilt";
  t->color = {1, 0, 0, 1};
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 1) << "a colour is a tint, not a new texture";
  t->text = "Score 11";
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 2);
  t->text = "Score 10";
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 2) << "a text seen before is still cached";
  t->bold = true;
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 3);
}

TEST_F(RenderCacheTest, TextCacheStaysBounded) {
  Text* t = Label("");
  for (int i = 0; i < static_cast<int>(Renderer::kTextCacheLimit) + 60; ++i) {
    t->text = "n" + std::to_string(i);
    Draw();
  }
  EXPECT_LE(renderer->CachedTexts(), Renderer::kTextCacheLimit);
  EXPECT_EQ(renderer->counters().textBuilds, static_cast<int>(Renderer::kTextCacheLimit) + 60);
}

TEST_F(RenderCacheTest, ATextLeftOutOfAFewFramesIsFreed) {
  // A scrolled list fills its rows with new texts: the old ones must not wait for a full cache.
  Text* t = Label("first");
  Draw();
  t->text = "second";
  for (unsigned long long i = 0; i < Renderer::kTextIdleFrames; ++i) Draw();
  EXPECT_EQ(renderer->CachedTexts(), 2u) << "left out of no more than the idle frames: kept";
  Draw();
  EXPECT_EQ(renderer->CachedTexts(), 1u);
  t->text = "first";
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 3) << "freed, so made again";
}

TEST_F(RenderCacheTest, ALayerWaitsForAThirdFrameSharingItsCalls) {
  // The first frame of a new face is the one a player waits for: it must not also draw what it
  // shares with the last frame into a layer. A face that stays (a list scrolled on) gets one.
  for (int i = 0; i < 4; ++i) Square("Backdrop" + std::to_string(i), {-2.0f + i, 3, 0}, {0, 1, 0, 1});
  auto mover = Square("Mover", {0, -3, 0}, {1, 0, 0, 1});
  Draw();
  mover->localPosition = {1, -3, 0};
  Draw();
  EXPECT_EQ(renderer->counters().fromLayer, 0) << "the second frame is drawn whole, no layer made for it";
  mover->localPosition = {2, -3, 0};
  Draw();
  EXPECT_EQ(renderer->counters().fromLayer, 1) << "the third frame starts from the layer";
  EXPECT_EQ(renderer->counters().framesDrawn, 3);
}

TEST_F(RenderCacheTest, AFreedTextUnsetsTheLayerOnlyWhenTheLayerDrewIt) {
  // A scrolled list frees its rows' old texts as it fills them anew: the backdrop's layer, which
  // drew none of them, stays.
  for (int i = 0; i < 4; ++i) Square("Backdrop" + std::to_string(i), {-2.0f + i, 3, 0}, {0, 1, 0, 1});
  auto mover = Square("Mover", {0, -3, 0}, {1, 0, 0, 1});
  Text* row = Label("");
  const auto scroll = [&](int i) {
    mover->localPosition = {0.1f * static_cast<float>(i), -3, 0};
    row->text = "Player " + std::to_string(i);
    Draw();
  };
  for (int i = 0; i < 3; ++i) scroll(i);
  const Renderer::Counters before = renderer->counters();
  const int frames = 2 * static_cast<int>(Renderer::kTextIdleFrames) + 4;
  for (int i = 3; i < 3 + frames; ++i) scroll(i);
  ASSERT_LT(renderer->CachedTexts(), static_cast<size_t>(frames)) << "old texts were freed on the way";
  EXPECT_EQ(renderer->counters().fromLayer - before.fromLayer, frames) << "every frame started from the layer";
}

TEST_F(RenderCacheTest, VectorSpriteIsRasterisedOncePerSizeStep) {
  auto o = GameObject::Create("Cube");
  auto* sr = o->AddComponent<SpriteRenderer>();
  sr->sprite = Sprite::Load("Figures/red_cube");
  o->localScale = {1.1f, 1.1f, 1};
  Draw();
  const int first = renderer->counters().pictureBuilds;
  ASSERT_GE(first, 1);
  for (float s : {1.12f, 1.08f, 1.15f, 1.1f}) {
    o->localScale = {s, s, 1};
    Draw();
  }
  EXPECT_EQ(renderer->counters().pictureBuilds, first) << "small size changes reuse the raster";
  o->localScale = {3, 3, 1};
  Draw();
  EXPECT_EQ(renderer->counters().pictureBuilds, first + 1) << "three times larger needs a finer raster";
  o->localScale = {1.1f, 1.1f, 1};
  Draw();
  EXPECT_EQ(renderer->counters().pictureBuilds, first + 1) << "the first raster is still cached";
}

TEST_F(RenderCacheTest, APictureUnderAnOpaquePanelIsRasterisedOnlyOnceItShows) {
  // A menu's picture, then a panel over the whole view in two parts, as a menu panel is made.
  auto canvas = GameObject::Create("Canvas");
  canvas->AddComponent<Canvas>();
  auto cube = GameObject::Create("Cube", canvas.get());
  cube->AddComponent<RectTransform>()->Stretch();
  cube->AddComponent<Image>()->sprite = Sprite::Load("Figures/red_cube");
  auto panel = GameObject::Create("Panel", canvas.get());
  panel->AddComponent<RectTransform>()->Stretch();
  Image* parts[2];
  for (int i = 0; i < 2; ++i) {
    auto part = GameObject::Create("Part", panel.get());
    auto* rt = part->AddComponent<RectTransform>();
    rt->anchorMin = {0, i == 0 ? 0.5f : 0.0f};
    rt->anchorMax = {1, i == 0 ? 1.0f : 0.5f};
    parts[i] = part->AddComponent<Image>();
    parts[i]->color = {0, 1, 0, 1};
  }
  // A point of the lower part, inside the cube.
  const auto lower = [&] {
    const auto* px = static_cast<const Uint8*>(surface->pixels) + (kH * 5 / 8) * surface->pitch + (kW / 2) * 4;
    return Rgba{px[0], px[1], px[2], px[3]};
  };
  Draw();
  EXPECT_EQ(renderer->counters().pictureBuilds, 0) << "wholly under the panel";
  EXPECT_TRUE(Near(lower(), kGreen));

  parts[1]->color = {0, 1, 0, 0.5f};
  Draw();
  EXPECT_EQ(renderer->counters().pictureBuilds, 1) << "seen through a translucent part";
  EXPECT_GT(lower().r, 80);

  parts[1]->color = {0, 1, 0, 1};
  panel->SetActive(false);
  Draw();
  EXPECT_EQ(renderer->counters().pictureBuilds, 1) << "made once";
  EXPECT_GT(lower().r, 150) << "the cube's red";
  EXPECT_LT(lower().g, 140);
}

TEST_F(RenderCacheTest, ATextUnderAnOpaquePanelIsMadeOnlyOnceItShows) {
  Text* label = Label("Level 12");
  label->color = {1, 0, 0, 1};
  label->fontSize = 150;
  auto panel = GameObject::Create("Panel", label->gameObject()->Parent());
  panel->AddComponent<RectTransform>()->Stretch();
  panel->AddComponent<Image>()->color = {0, 1, 0, 1};
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 0) << "under the panel";
  panel->SetActive(false);
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 1);
  int red = 0;
  const auto* px = static_cast<const Uint8*>(surface->pixels);
  for (int i = 0; i < kW * kH; ++i) red += px[i * 4] > 200 && px[i * 4 + 1] < 60;
  EXPECT_GT(red, 20) << "drawn where its alignment puts it, in its colour";
}

TEST_F(RenderCacheTest, AStartDrawsItsFirstFrameFromWhatTheStartBeforeShowedFirst) {
  engine_test::TempFolder folder;
  const std::string cache = folder / "first-frame.pictures";
  Text* label = Label("Daily gifts");
  label->fontSize = 60;
  auto cube = GameObject::Create("Cube");
  cube->AddComponent<SpriteRenderer>()->sprite = Sprite::Load("Figures/red_cube");
  const auto drawn = [&] {
    const auto* px = static_cast<const Uint8*>(surface->pixels);
    return std::vector<Uint8>(px, px + surface->pitch * kH);
  };
  const auto start = [&](const char* text) {
    renderer.reset();  // a start ends before the next begins
    SDL_FillRect(surface, nullptr, 0);
    renderer = std::make_unique<Renderer>(sdl, SDL_PIXELFORMAT_RGBA32, cache);
    label->text = text;
    Draw();
  };
  // The pixels of each first frame, drawn by a renderer that keeps nothing.
  std::map<std::string, std::vector<Uint8>> want;
  for (const char* text : {"Daily gifts", "Welcome back"}) {
    renderer = std::make_unique<Renderer>(sdl, SDL_PIXELFORMAT_RGBA32);
    label->text = text;
    Draw();
    want[text] = drawn();
  }

  start("Daily gifts");
  EXPECT_EQ(renderer->counters().fromPack, 0) << "the first start of all";
  EXPECT_TRUE(drawn() == want["Daily gifts"]);
  label->text = "Later";
  Draw();

  start("Daily gifts");
  EXPECT_EQ(renderer->counters().fromPack, 3) << "the picture, the text and the frame itself";
  EXPECT_EQ(renderer->counters().pictureBuilds, 1);
  EXPECT_EQ(renderer->counters().textBuilds, 1);
  EXPECT_TRUE(drawn() == want["Daily gifts"]) << "pixel for pixel";
  label->text = "Later";
  Draw();
  EXPECT_EQ(renderer->counters().fromPack, 3) << "what came after the first frame was not kept";

  start("Welcome back");
  EXPECT_EQ(renderer->counters().fromPack, 1) << "only the picture: another text makes another frame";
  EXPECT_TRUE(drawn() == want["Welcome back"]) << "drawn, not the frame kept before";
  start("Welcome back");
  EXPECT_EQ(renderer->counters().fromPack, 3);
  EXPECT_TRUE(drawn() == want["Welcome back"]);
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(RenderCacheTest, PicturesMadeTogetherInOneFrameAreThoseMadeOneAFrame) {
  // The first frame brings many new pictures, rasterised a few at once.
  const char* figures[] = {"Figures/red_cube", "Figures/yellow_hexagon", "Figures/white_triangle",
                           "Figures/item_add_ball", "Figures/grey_cube", "Figures/item_line"};
  renderer = std::make_unique<Renderer>(sdl, SDL_PIXELFORMAT_RGBA32);
  std::vector<GameObjectPtr> shown;
  for (int i = 0; i < 6; ++i) {
    auto o = GameObject::Create(figures[i]);
    o->localPosition = {-1.5f + (i % 2) * 3.0f, -3.0f + (i / 2) * 3.0f, 0};
    o->localScale = {1.0f + 0.4f * i, 1.0f + 0.4f * i, 1};
    o->AddComponent<SpriteRenderer>()->sprite = Sprite::Load(figures[i]);
    shown.push_back(o);
  }
  Draw();
  ASSERT_EQ(renderer->counters().pictureBuilds, 6);
  const auto* pixels = static_cast<const Uint8*>(surface->pixels);
  const std::vector<Uint8> together(pixels, pixels + surface->pitch * kH);

  renderer = std::make_unique<Renderer>(sdl, SDL_PIXELFORMAT_RGBA32);
  for (auto& o : shown) o->SetActive(false);
  for (auto& o : shown) {
    o->SetActive(true);
    Draw();
  }
  EXPECT_EQ(renderer->counters().pictureBuilds, 6);
  EXPECT_TRUE(std::equal(together.begin(), together.end(), pixels)) << "the same pixels";
}

TEST_F(RenderCacheTest, APictureAboutToScrollIntoViewIsMadeBeforeItComesIn) {
  // A list's view with two rows below it: one within a view's height of it, one far beyond.
  RectTransform* crt = ScrollViewContent();
  const auto row = [&](const char* avatar, float y) {
    auto o = GameObject::Create(avatar, crt->gameObject());
    auto* rt = o->AddComponent<RectTransform>();
    rt->offsetMin = {-60, y - 60};
    rt->offsetMax = {60, y + 60};
    auto* image = o->AddComponent<Image>();
    image->sprite = Sprite::Load(avatar);
    image->preserveAspect = true;
  };
  row("Avatars/png/002-fox", -300);
  row("Avatars/png/003-owl", -1000);

  Draw();  // the first frame is kept as it is drawn: nothing is foreseen in it
  for (int i = 0; i < 500 && renderer->counters().foreseen == 0; ++i) {
    Draw();
    SDL_Delay(2);
  }
  EXPECT_EQ(renderer->counters().foreseen, 1);
  EXPECT_EQ(renderer->counters().pictureBuilds, 1) << "the near row's picture only, out of view";

  crt->offsetMin.y += 300;  // the near row scrolls into the middle of the view
  crt->offsetMax.y += 300;
  Draw();
  EXPECT_EQ(renderer->counters().pictureBuilds, 1) << "taken made";
  const auto* pixels = static_cast<const Uint8*>(surface->pixels);
  const std::vector<Uint8> scrolledIn(pixels, pixels + surface->pitch * kH);
  renderer = std::make_unique<Renderer>(sdl);
  Draw();
  ASSERT_EQ(renderer->counters().pictureBuilds, 1);
  EXPECT_TRUE(std::equal(scrolledIn.begin(), scrolledIn.end(), pixels)) << "the same pixels as a picture made when seen";
  EXPECT_FALSE(Log::HasErrors());
}

TEST_F(RenderCacheTest, TextsBeyondAListsViewAreMadeAFewAFrame) {
  RectTransform* content = ScrollViewContent();
  const auto label = [&](const std::string& text, float y) {
    auto o = GameObject::Create(text, content->gameObject());
    auto* rt = o->AddComponent<RectTransform>();
    rt->offsetMin = {-150, y - 20};
    rt->offsetMax = {150, y + 20};
    auto* t = o->AddComponent<Text>();
    t->text = text;
    t->wrap = false;
  };
  for (int i = 0; i < 5; ++i) label("In view " + std::to_string(i), 150 - 60.0f * i);
  for (int i = 0; i < 4; ++i) label("Below " + std::to_string(i), -400 - 60.0f * i);

  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 5 + 2) << "every text in view, two of those below it";
  Draw();
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 5 + 4);
  content->offsetMin.y += 600;  // the rows below scroll into the view
  content->offsetMax.y += 600;
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 5 + 4) << "made before they came in, and kept";
}

TEST_F(RenderCacheTest, PngIsDecodedOnceWhateverItsSize) {
  // A PNG of our own in a content folder of our own.
  std::filesystem::create_directories(folder.Path() / "content" / "Pics");
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 0, 255, 0, 255));
  ASSERT_EQ(IMG_SavePNG(s, (folder.Path() / "content" / "Pics" / "green.png").c_str()), 0);
  SDL_FreeSurface(s);
  const auto oldRoot = Resources::Root();
  Resources::SetRoot(folder.Path() / "content");
  SpritePtr green = Sprite::Load("Pics/green");
  Resources::SetRoot(oldRoot);
  ASSERT_TRUE(green);

  auto o = GameObject::Create("Green");
  o->AddComponent<SpriteRenderer>()->sprite = green;
  Draw();
  o->localScale = {4, 4, 1};
  Draw();
  EXPECT_EQ(renderer->counters().pictureBuilds, 1);
  const auto* px = static_cast<const Uint8*>(surface->pixels) + (kH / 2) * surface->pitch + (kW / 2) * 4;
  EXPECT_EQ(px[1], 255);
  EXPECT_EQ(px[2], 0);
}

TEST_F(RenderCacheTest, MissingPictureFileDrawsAPlainRectangleAndIsReportedOnce) {
  Log::Clear();
  auto sprite = std::make_shared<const Sprite>("Figures/nothing", folder.Path() / "nothing.svg");
  auto o = GameObject::Create("Broken");
  auto* sr = o->AddComponent<SpriteRenderer>();
  sr->sprite = sprite;
  sr->color = {1, 0, 0, 1};
  Draw();
  Draw();
  int reports = 0;
  for (const auto& e : Log::Entries())
    if (e.level == Log::Level::Error && e.text.find("nothing.svg") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1);
  const auto* px = static_cast<const Uint8*>(surface->pixels) + (kH / 2) * surface->pitch + (kW / 2) * 4;
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[2], 0);
}

// Scales from scene data, each within its bound, can together ask for a text thousands of times
// the screen's height: it is left undrawn instead of rasterised at that size, and the text
// drawn after it still shows.
TEST_F(RenderCacheTest, TextFarTallerThanTheScreenIsLeftUndrawn) {
  auto giant = GameObject::Create("Giant");
  giant->localScale = {1000, 1000, 1};
  auto* huge = giant->AddComponent<TextMesh>();
  huge->text = "8";
  huge->characterSize = 100;
  Label("Score");
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 1) << "the label alone";
  EXPECT_FALSE(Log::Contains("The UI font cannot be opened", Log::Level::Error));
  giant->localScale = {40, 40, 1};  // a line of 40 x 100 x 32 pixels: still far past the screen
  Draw();
  EXPECT_EQ(renderer->counters().textBuilds, 1);
}

// A picture that scene data scales thousands of screens wide, turned and reaching into the view:
// SDL's software renderer would scale it through a surface of its whole drawn size (gigabytes).
// It is left out; what else is in the view is drawn.
TEST_F(RenderTest, PictureFarLargerThanTheViewIsLeftOut) {
  for (const char* name : {"Turned", "Flipped", "Straight"}) {
    auto huge = GameObject::Create(name);
    huge->localPosition = {0, 3, 0};
    huge->localScale = {20000, name == std::string("Flipped") ? -20000.0f : 20000.0f, 1};
    if (name == std::string("Turned")) huge->localRotation = 30;
    huge->AddComponent<SpriteRenderer>()->sprite = Sprite::Load("Figures/red_cube");
    Square("Green", {0, -2, 0}, {0, 1, 0, 1}, 1, 10);
    Picture pic = Draw();
    ASSERT_TRUE(pic.ok()) << name;
    auto [x, y] = Px(0, -2);
    EXPECT_TRUE(Near(pic.At(x, y), kGreen)) << name;
    for (const auto& root : std::vector<GameObjectPtr>(engine.GetScene().Roots()))
      if (root != camera) engine.GetScene().DestroyImmediate(root);
  }
}
