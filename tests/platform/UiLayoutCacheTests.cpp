// The UI layout is kept between frames: every kind of change is seen by the next touch and the
// next drawing, and frames where nothing changed lay nothing out.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "platform/core/Screen.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/UiLayout.h"
#include "tests/support/HeadlessEngine.h"

using namespace engine;

namespace {

// A menu on a 1080x1920 canvas: "Target", a button at (100, 100) 200 across on a full-screen
// panel; "Hidden", an inactive button at (600, 100); "Mover", an empty box at (500, 1000); a
// scroll view at the top whose content has a row in view and a row under the view's bottom
// edge; and a second canvas "Cover" whose full-screen picture lies under the first canvas.
class UiLayoutCacheTest : public HeadlessEngineTest {
 public:  // the cases' changes reach into it
  UiLayoutCacheTest() { BuildMenu(); }
  Scene& TheScene() { return engine.GetScene(); }
  void NextFrame() { Frames(1); }

  // Takes the menu down (a finger held on it is forgotten) and builds it afresh.
  void RebuildMenu() {
    EventSystem::Reset();
    for (const auto& root : std::vector<GameObjectPtr>(engine.GetScene().Roots()))
      if (root != camera) engine.GetScene().DestroyImmediate(root);
    BuildMenu();
  }

  void BuildMenu() {
    canvasObject = GameObject::Create("Canvas");
    canvas = canvasObject->AddComponent<Canvas>();
    panel = Box("Panel", {0, 0, 1080, 1920}, canvasObject.get());
    target = ButtonAt("Target", {100, 100, 200, 200}, panel.get());
    hidden = ButtonAt("Hidden", {600, 100, 200, 200}, panel.get());
    hidden->SetActive(false);
    mover = Box("Mover", {500, 1000, 100, 100}, panel.get());

    view = Box("View", {0, 1500, 1080, 300}, panel.get());
    scroll = view->AddComponent<ScrollRect>();
    scroll->inertia = false;
    content = GameObject::Create("Content", view.get());
    auto* rt = content->AddComponent<RectTransform>();
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 1};
    rt->offsetMin = {0, -600};
    rt->offsetMax = {0, 0};
    ButtonAt("Row", {0, 400, 1080, 200}, content.get());      // in view: y 1600 to 1800
    ButtonAt("Under", {0, 100, 1080, 200}, content.get());   // y 1300 to 1500, clipped away

    coverObject = GameObject::Create("Cover");
    cover = coverObject->AddComponent<Canvas>();
    cover->sortingOrder = -1;
    coverPicture = Box("Picture", {0, 0, 1080, 1920}, coverObject.get())->AddComponent<Image>();
  }

  GameObjectPtr Box(const std::string& name, Rect r, GameObject* parent) {
    auto o = GameObject::Create(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->offsetMin = {r.x, r.y};
    rt->offsetMax = {r.x + r.width, r.y + r.height};
    return o;
  }
  GameObjectPtr ButtonAt(const std::string& name, Rect r, GameObject* parent) {
    auto o = Box(name, r, parent);
    o->AddComponent<Image>();
    o->AddComponent<Button>()->AddListener([this, name] { clicked.push_back(name); });
    return o;
  }
  static RectTransform* RectOf(const GameObjectPtr& o) { return o->GetComponent<RectTransform>(); }

  // The name of the button a tap at `point` clicks, or "" when it clicks none.
  std::string TapAt(Vector2 point) {
    clicked.clear();
    engine.Input().TouchDown(0, point);
    Frames(1);
    engine.Input().TouchUp(0, point);
    Frames(1);
    return clicked.empty() ? "" : clicked.front();
  }

  GameObjectPtr canvasObject, panel, target, hidden, mover, view, content, coverObject;
  Canvas* canvas;
  Canvas* cover;
  Image* coverPicture;
  ScrollRect* scroll;
  std::vector<std::string> clicked;
};

using Fixture = UiLayoutCacheTest;

}  // namespace

TEST_F(UiLayoutCacheTest, EveryKindOfChangeIsSeenByTheNextTouch) {
  struct Case {
    const char* what;
    Vector2 tap;
    const char* before;  // the button a tap there clicks before the change ("" none)
    const char* after;   // and after it
    std::function<void(Fixture&)> change;
    std::function<void(Fixture&)> setup = nullptr;  // before the first tap
  };
  const Case cases[] = {
      {"deactivated", {200, 200}, "Target", "", [](Fixture& t) { t.target->SetActive(false); }},
      {"activated", {700, 200}, "", "Hidden", [](Fixture& t) { t.hidden->SetActive(true); }},
      {"parent deactivated", {200, 200}, "Target", "", [](Fixture& t) { t.panel->SetActive(false); }},
      {"created", {700, 700}, "", "New", [](Fixture& t) { t.ButtonAt("New", {600, 600, 200, 200}, t.panel.get()); }},
      {"destroyed", {200, 200}, "Target", "", [](Fixture& t) { t.TheScene().DestroyImmediate(std::exchange(t.target, nullptr)); }},
      {"copied in over it", {200, 200}, "Target", "",
       [](Fixture& t) {
         auto original = GameObject::CreateDetached("Copy");
         auto* rt = original->AddComponent<RectTransform>();
         rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
         rt->offsetMin = {0, 0};
         rt->offsetMax = {400, 400};
         original->AddComponent<Image>();  // takes the touch, and no control owns it
         Instantiate(original, t.panel.get());
       }},
      {"destroyed at the end of the frame", {200, 200}, "Target", "",
       [](Fixture& t) {
         Destroy(std::exchange(t.target, nullptr));  // nothing holds it after this frame
         t.NextFrame();
       }},
      {"re-parented", {650, 1150}, "", "Target", [](Fixture& t) { t.target->SetParent(t.mover.get()); }},
      {"offsets moved (a table's offsetMin and offsetMax)", {700, 200}, "", "Target",
       [](Fixture& t) {
         RectOf(t.target)->offsetMin = RectOf(t.target)->offsetMin + Vector2(500, 0);
         RectOf(t.target)->offsetMax = RectOf(t.target)->offsetMax + Vector2(500, 0);
       }},
      {"offsetMax grown (a strip's)", {500, 200}, "", "Target",
       [](Fixture& t) { RectOf(t.target)->offsetMax = RectOf(t.target)->offsetMax + Vector2(500, 0); }},
      {"one coordinate written", {200, 400}, "", "Target", [](Fixture& t) { RectOf(t.target)->offsetMax.y = 500; }},
      {"anchors", {740, 1160}, "", "Target", [](Fixture& t) { RectOf(t.target)->anchorMin = RectOf(t.target)->anchorMax = {0.5f, 0.5f}; }},
      {"pivot of a scaled rectangle", {150, 150}, "Target", "", [](Fixture& t) { RectOf(t.target)->pivot = {1, 1}; },
       [](Fixture& t) { t.target->localScale = {0.5f, 0.5f, 1}; }},
      {"local position written", {950, 200}, "", "Target", [](Fixture& t) { t.target->localPosition = {850, 100, 0}; }},
      {"parent scaled", {500, 500}, "", "Target", [](Fixture& t) { t.panel->localScale = {2, 2, 1}; }},
      {"canvas reference resolution", {500, 500}, "", "Target", [](Fixture& t) { t.canvas->referenceResolution = {540, 960}; }},
      {"canvas sorting order", {200, 200}, "Target", "", [](Fixture& t) { t.cover->sortingOrder = 1; }},
      {"canvas drawn in the world", {200, 200}, "Target", "",
       [](Fixture& t) {
         t.cover->sortingOrder = 0;
         t.canvas->overlay = false;
       }},
      {"canvas disabled", {200, 200}, "Target", "", [](Fixture& t) { t.canvas->SetEnabled(false); }},
      {"button disabled", {200, 200}, "Target", "", [](Fixture& t) { t.target->GetComponent<Button>()->SetEnabled(false); }},
      {"picture over it taking touches", {200, 200}, "Target", "", [](Fixture& t) { t.coverPicture->raycastTarget = true; },
       [](Fixture& t) {
         t.cover->sortingOrder = 1;
         t.coverPicture->raycastTarget = false;
       }},
      {"rectangle added to a plain object", {200, 200}, "Loose", "Target",
       [](Fixture& t) {
         auto* rt = t.panel->FindChild("Loose")->AddComponent<RectTransform>();
         rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
         rt->offsetMin = {600, 600};
         rt->offsetMax = {800, 800};
       },
       [](Fixture& t) {
         // Without a rectangle it covers its parent's, over the target.
         auto loose = GameObject::Create("Loose", t.panel.get());
         loose->AddComponent<Button>()->AddListener([&t] { t.clicked.push_back("Loose"); });
       }},
      {"scrolled", {500, 1700}, "Row", "Under", [](Fixture& t) { t.scroll->ScrollBy({0, 300}); }},
      {"scroll view disabled", {500, 1400}, "", "Under", [](Fixture& t) { t.scroll->SetEnabled(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RebuildMenu();
    if (c.setup) c.setup(*this);
    EXPECT_EQ(TapAt(c.tap), c.before) << "before the change";
    c.change(*this);
    EXPECT_EQ(TapAt(c.tap), c.after) << "after it";
  }
}

TEST_F(UiLayoutCacheTest, FramesWhereNothingChangedLayNothingOut) {
  engine.Input().TouchDown(0, {700, 900});  // held on nothing: every frame routes it
  Frames(2);
  const auto kept = UiLayout::Current(engine.GetScene(), 1080, 1920);
  const uint64_t builds = UiLayout::BuildCount();
  Frames(10);
  EXPECT_EQ(UiLayout::BuildCount(), builds);
  EXPECT_EQ(UiLayout::Current(engine.GetScene(), 1080, 1920), kept);

  // A change is laid out once, however many ask, and then kept again.
  RectOf(target)->offsetMax = RectOf(target)->offsetMax + Vector2(10, 0);
  const auto moved = UiLayout::Current(engine.GetScene(), 1080, 1920);
  EXPECT_NE(moved, kept);
  Frames(3);
  EXPECT_EQ(UiLayout::Current(engine.GetScene(), 1080, 1920), moved);
  EXPECT_EQ(UiLayout::BuildCount(), builds + 1);
  // What the layout writes back (each laid-out object's local position) is no change.
  EXPECT_EQ(UiLayout::Current(engine.GetScene(), 1080, 1920), moved);
  engine.Input().TouchUp(0, {700, 900});
  Frames(1);

  // Nor are changes the layout does not read: a name, a colour, a world object appearing.
  target->name = "Renamed";
  target->GetComponent<Image>()->color = {1, 0, 0, 1};
  EXPECT_EQ(UiLayout::Current(engine.GetScene(), 1080, 1920), moved);
  EXPECT_EQ(UiLayout::BuildCount(), builds + 1);
}

TEST_F(UiLayoutCacheTest, ASurfaceOfAnotherSizeGetsItsOwnLayout) {
  auto rectOf = [&](const std::shared_ptr<const std::vector<UiCanvasLayout>>& layout) {
    for (const auto& c : *layout)
      for (const auto& n : c.nodes)
        if (n.object == target.get()) return n.screen;
    ADD_FAILURE() << "the target is not laid out";
    return Rect{};
  };
  EXPECT_EQ(rectOf(UiLayout::Current(engine.GetScene(), 1080, 1920)), Rect(100, 100, 200, 200));
  EXPECT_EQ(rectOf(UiLayout::Current(engine.GetScene(), 540, 960)), Rect(50, 50, 100, 100));
  EXPECT_EQ(rectOf(UiLayout::Current(engine.GetScene(), 1080, 1920)), Rect(100, 100, 200, 200));
  // A window resized to 1080x1080: the canvas grows sideways (1920 by 1920 reference pixels).
  Screen::SetSize(1080, 1080);
  EXPECT_EQ(EventSystem::Raycast(engine.GetScene(), {100, 100}), target.get());
  EXPECT_NE(EventSystem::Raycast(engine.GetScene(), {250, 250}), target.get()) << "not laid out for 1080x1920";
  Screen::SetSize(1080, 1920);
}

namespace {
// The renderer the program draws with, on a 108x192 software surface: 0.1 pixels per
// reference pixel.
class Surface {
 public:
  Surface() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 108, 192, 32, SDL_PIXELFORMAT_RGBA32);
    target_ = SDL_CreateSoftwareRenderer(surface_);
    renderer_ = std::make_unique<Renderer>(target_);
  }
  ~Surface() {
    renderer_.reset();
    SDL_DestroyRenderer(target_);
    SDL_FreeSurface(surface_);
  }
  void Draw(Scene& scene) {
    renderer_->Draw(scene);
    SDL_RenderPresent(target_);
  }
  // Whether the pixel at reference point (x, y) from the bottom left is red.
  bool RedAt(float x, float y) const {
    const int px = static_cast<int>(x / 10), py = 191 - static_cast<int>(y / 10);
    const auto* p = static_cast<const Uint8*>(surface_->pixels) + py * surface_->pitch + px * 4;
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
  }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* target_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
};
}  // namespace

TEST_F(UiLayoutCacheTest, EveryKindOfChangeIsSeenByTheNextDrawing) {
  struct Case {
    const char* what;
    Vector2 probe;
    bool redBefore, redAfter;
    std::function<void(Fixture&)> change;
  };
  const Case cases[] = {
      {"deactivated", {200, 200}, true, false, [](Fixture& t) { t.target->SetActive(false); }},
      {"activated", {700, 200}, false, true, [](Fixture& t) { t.hidden->SetActive(true); }},
      {"offsets moved", {700, 200}, false, true,
       [](Fixture& t) {
         RectOf(t.target)->offsetMin = RectOf(t.target)->offsetMin + Vector2(500, 0);
         RectOf(t.target)->offsetMax = RectOf(t.target)->offsetMax + Vector2(500, 0);
       }},
      {"local position written", {950, 200}, false, true, [](Fixture& t) { t.target->localPosition = {850, 100, 0}; }},
      {"parent scaled", {500, 500}, false, true, [](Fixture& t) { t.panel->localScale = {2, 2, 1}; }},
      {"re-parented", {650, 1150}, false, true, [](Fixture& t) { t.target->SetParent(t.mover.get()); }},
      {"destroyed", {200, 200}, true, false, [](Fixture& t) { t.TheScene().DestroyImmediate(std::exchange(t.target, nullptr)); }},
      {"copied in", {700, 700}, false, true,
       [](Fixture& t) {
         auto original = GameObject::CreateDetached("Copy");
         auto* rt = original->AddComponent<RectTransform>();
         rt->anchorMin = rt->anchorMax = rt->pivot = {0, 0};
         rt->offsetMin = {600, 600};
         rt->offsetMax = {800, 800};
         original->AddComponent<Image>()->color = {1, 0, 0, 1};
         Instantiate(original, t.panel.get());
       }},
      {"scrolled", {500, 1700}, false, true, [](Fixture& t) { t.scroll->ScrollBy({0, 300}); }},
      {"scroll view disabled", {500, 1400}, false, true, [](Fixture& t) { t.scroll->SetEnabled(false); }},
      {"canvas reference resolution", {500, 500}, false, true, [](Fixture& t) { t.canvas->referenceResolution = {540, 960}; }},
      {"canvas sorting order", {200, 200}, true, false, [](Fixture& t) { t.cover->sortingOrder = 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RebuildMenu();
    coverPicture->color = {0, 0, 0, 1};
    for (const char* red : {"Target", "Hidden"}) panel->FindChild(red)->GetComponent<Image>()->color = {1, 0, 0, 1};
    content->FindChild("Row")->GetComponent<Image>()->color = {0, 0, 0, 1};
    content->FindChild("Under")->GetComponent<Image>()->color = {1, 0, 0, 1};
    Surface surface;
    surface.Draw(engine.GetScene());
    surface.Draw(engine.GetScene());  // now from the kept layout
    EXPECT_EQ(surface.RedAt(c.probe.x, c.probe.y), c.redBefore) << "before the change";
    c.change(*this);
    surface.Draw(engine.GetScene());
    EXPECT_EQ(surface.RedAt(c.probe.x, c.probe.y), c.redAfter) << "after it";
  }
}
