// The UI: rectangle layout, touch and pointer routing, controls.
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Screen.h"
#include "platform/input/Input.h"
#include "platform/render/TextAnchor.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/SceneLoader.h"
#include "platform/services/Clipboard.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiLayout.h"
#include "tests/support/HeadlessEngine.h"

using namespace engine;

namespace {

::testing::AssertionResult SameRect(const Rect& got, const Rect& want) {
  auto near = [](float a, float b) { return std::fabs(a - b) < 0.01f; };
  if (near(got.x, want.x) && near(got.y, want.y) && near(got.width, want.width) && near(got.height, want.height))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rect (" << got.x << ", " << got.y << ", " << got.width << ", " << got.height
                                       << ") is not (" << want.x << ", " << want.y << ", " << want.width << ", "
                                       << want.height << ")";
}

class UiTest : public HeadlessEngineTest {
 protected:
  UiTest() {
    canvas = GameObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
  }

  // A box of reference pixels, given by its lower-left corner and size on a 1080x1920 canvas.
  GameObjectPtr Box(const std::string& name, Rect r, GameObject* parent = nullptr) {
    auto o = GameObject::Create(name, parent ? parent : canvas.get());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = {0, 0};
    rt->pivot = {0, 0};
    rt->offsetMin = {r.x, r.y};
    rt->offsetMax = {r.x + r.width, r.y + r.height};
    return o;
  }

  Button* ButtonAt(const std::string& name, Rect r, int* clicks, GameObject* parent = nullptr) {
    auto o = Box(name, r, parent);
    o->AddComponent<Image>();
    auto* b = o->AddComponent<Button>();
    b->AddListener([clicks] { ++*clicks; });
    return b;
  }

  // A frame with its UI step (the step runs once a frame whoever calls it).
  void Step() {
    engine.Frame(1.0f / 60.0f);
    EventSystem::Step(engine.GetScene(), engine.Input());
  }
  void Tap(Vector2 down, Vector2 up) {
    engine.Input().TouchDown(0, down);
    Step();
    if (!(down == up)) {
      engine.Input().TouchMove(0, up);
      Step();
    }
    engine.Input().TouchUp(0, up);
    Step();
  }
  void Click(Vector2 down, Vector2 up) {
    engine.Input().PointerMove(down);
    engine.Input().PointerButton(0, true);
    Step();
    engine.Input().PointerMove(up);
    engine.Input().PointerButton(0, false);
    Step();
  }
  Rect ScreenRect(GameObject* o, int w = 1080, int h = 1920) {
    for (const auto& c : UiLayout::Build(engine.GetScene(), w, h))
      for (const auto& n : c.nodes)
        if (n.object == o) return n.screen;
    ADD_FAILURE() << o->name << " was not laid out";
    return {};
  }

  GameObjectPtr canvas;
};

}  // namespace

// ---------------------------------------------------------------- layout

TEST_F(UiTest, AnchorsAndOffsetsPlaceTheRectangleInsideItsParent) {
  struct Case {
    const char* what;
    Vector2 anchorMin, anchorMax, offsetMin, offsetMax, pivot;
    Rect at1080x1920;  // surface pixels from the bottom left
    Rect at540x960;
    Rect at1080x1080;  // not 9:16: the canvas is 1920x1920 reference pixels, 0.5625 each
  };
  const Case cases[] = {
      {"fixed box at the centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {-100, -50}, {100, 50}, {0.5f, 0.5f},
       {440, 910, 200, 100}, {220, 455, 100, 50}, {483.75f, 511.875f, 112.5f, 56.25f}},
      {"full stretch inset by 10", {0, 0}, {1, 1}, {10, 10}, {-10, -10}, {0.5f, 0.5f},
       {10, 10, 1060, 1900}, {5, 5, 530, 950}, {5.625f, 5.625f, 1068.75f, 1068.75f}},
      {"top bar 200 high", {0, 1}, {1, 1}, {0, -200}, {0, 0}, {0.5f, 1},
       {0, 1720, 1080, 200}, {0, 860, 540, 100}, {0, 967.5f, 1080, 112.5f}},
      {"bottom right corner box", {1, 0}, {1, 0}, {-300, 20}, {-20, 120}, {1, 0},
       {780, 20, 280, 100}, {390, 10, 140, 50}, {911.25f, 11.25f, 157.5f, 56.25f}},
      {"left half", {0, 0}, {0.5f, 1}, {0, 0}, {0, 0}, {0, 0.5f},
       {0, 0, 540, 1920}, {0, 0, 270, 960}, {0, 0, 540, 1080}},
  };
  for (const auto& c : cases) {
    auto o = GameObject::Create(c.what, canvas.get());
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->offsetMin = c.offsetMin;
    rt->offsetMax = c.offsetMax;
    rt->pivot = c.pivot;
    EXPECT_TRUE(SameRect(ScreenRect(o.get()), c.at1080x1920)) << c.what;
    EXPECT_TRUE(SameRect(ScreenRect(o.get(), 540, 960), c.at540x960)) << c.what;
    EXPECT_TRUE(SameRect(ScreenRect(o.get(), 1080, 1080), c.at1080x1080)) << c.what;
    engine.GetScene().DestroyImmediate(o);
  }
}

TEST_F(UiTest, ChildIsLaidOutInItsParentsRectangle) {
  auto panel = Box("Panel", {100, 200, 600, 400});
  auto child = GameObject::Create("Child", panel.get());
  auto* rt = child->AddComponent<RectTransform>();
  rt->anchorMin = {0.5f, 0};
  rt->anchorMax = {1, 1};
  rt->offsetMin = {10, 20};
  rt->offsetMax = {-10, -20};
  EXPECT_TRUE(SameRect(ScreenRect(child.get()), {410, 220, 280, 360}));
  // Its own rectangle is relative to its pivot, the middle here.
  EXPECT_TRUE(SameRect(rt->rect(), {-140, -180, 280, 360}));
  panel->localScale = {0.5f, 0.5f, 1};  // shrinks about the panel's pivot, its lower left
  EXPECT_TRUE(SameRect(ScreenRect(child.get()), {255, 210, 140, 180}));
}

TEST_F(UiTest, LocalPositionIsThePivotAndMovesTheRectangleWhenWritten) {
  auto panel = Box("Panel", {0, 0, 1080, 1920});
  auto button = GameObject::Create("Button", panel.get());
  auto* rt = button->AddComponent<RectTransform>();
  rt->offsetMin = {-100, -100};
  rt->offsetMax = {100, 100};
  // The panel's pivot is its lower left: the centred box's pivot is (540, 960) from it.
  rt->rect();
  EXPECT_NEAR(button->localPosition.x, 540, 0.01f);
  EXPECT_NEAR(button->localPosition.y, 960, 0.01f);
  button->localPosition = {140, 260, 0};
  EXPECT_TRUE(SameRect(ScreenRect(button.get()), {40, 160, 200, 200}));
  EXPECT_NEAR(rt->anchoredPosition().x, -400, 0.01f);
  EXPECT_NEAR(rt->anchoredPosition().y, -700, 0.01f);
}

TEST_F(UiTest, TemplatePositionAddsToItsOffsets) {
  // A button template as the level grid uses it: centred, copied under a panel, then moved.
  auto tmpl = GameObject::CreateDetached("LevelButton");
  auto* rt = tmpl->AddComponent<RectTransform>();
  rt->offsetMin = {-100, -100};
  rt->offsetMax = {100, 100};
  tmpl->localPosition = {30, 0, 0};
  auto copy = Instantiate(tmpl, canvas.get());
  EXPECT_TRUE(SameRect(ScreenRect(copy.get()), {470, 860, 200, 200}));
  copy->localPosition = {-400, 300, 0};
  EXPECT_TRUE(SameRect(ScreenRect(copy.get()), {40, 1160, 200, 200}));
  auto second = Instantiate(copy, canvas.get());
  EXPECT_TRUE(SameRect(ScreenRect(second.get()), {40, 1160, 200, 200})) << "a copy of a laid-out object stays put";
}

TEST_F(UiTest, AlignmentWordsParse) {
  struct Case {
    const char* text;
    TextAnchor want;
  };
  const Case cases[] = {
      {"center", {HAlign::Center, VAlign::Middle}},     {"left", {HAlign::Left, VAlign::Middle}},
      {"top", {HAlign::Center, VAlign::Top}},           {"top-left", {HAlign::Left, VAlign::Top}},
      {"UpperRight", {HAlign::Right, VAlign::Top}},     {"lower center", {HAlign::Center, VAlign::Bottom}},
      {"MiddleCenter", {HAlign::Center, VAlign::Middle}}, {"bottom_right", {HAlign::Right, VAlign::Bottom}},
  };
  for (const auto& c : cases) EXPECT_EQ(TextAnchor::Parse(c.text), c.want) << c.text;
  for (const char* bad : {"", "sideways", "left right", "top bottom", "top left center"})
    EXPECT_THROW(TextAnchor::Parse(bad), std::invalid_argument) << bad;
}

// ---------------------------------------------------------------- buttons

TEST_F(UiTest, ButtonIsClickedByATouchOrThePointerReleasedOverIt) {
  int clicks = 0;
  ButtonAt("Play", {100, 100, 300, 200}, &clicks);
  Tap({200, 200}, {210, 190});
  EXPECT_EQ(clicks, 1) << "touch down and up over it";
  Click({200, 200}, {380, 280});
  EXPECT_EQ(clicks, 2) << "pointer down and up over it";
}

TEST_F(UiTest, ButtonIsNotClickedWhenReleasedElsewhereOrNotInteractable) {
  int clicks = 0;
  Button* b = ButtonAt("Play", {100, 100, 300, 200}, &clicks);
  Tap({200, 200}, {700, 700});
  Click({200, 200}, {700, 700});
  EXPECT_EQ(clicks, 0) << "released elsewhere";
  Tap({700, 700}, {200, 200});
  EXPECT_EQ(clicks, 0) << "pressed elsewhere";
  b->interactable = false;
  Tap({200, 200}, {200, 200});
  Click({200, 200}, {200, 200});
  EXPECT_EQ(clicks, 0) << "not interactable";
  b->interactable = true;
  b->gameObject()->SetActive(false);
  Tap({200, 200}, {200, 200});
  EXPECT_EQ(clicks, 0) << "inactive";
}

TEST_F(UiTest, TopmostOfOverlappingButtonsWins) {
  int under = 0, over = 0;
  ButtonAt("Under", {100, 100, 400, 400}, &under);
  ButtonAt("Over", {300, 300, 400, 400}, &over);  // later in the hierarchy: drawn on top
  Tap({350, 350}, {350, 350});
  EXPECT_EQ(over, 1);
  EXPECT_EQ(under, 0);
  Tap({150, 150}, {150, 150});
  EXPECT_EQ(under, 1) << "where only the lower one is";
  // A button on a child sits over its parent's.
  int child = 0;
  ButtonAt("Child", {50, 50, 50, 50}, &child, canvas->FindChild("Under"));
  Tap({170, 170}, {170, 170});
  EXPECT_EQ(child, 1);
  EXPECT_EQ(under, 1);
}

TEST_F(UiTest, PanelInFrontShieldsButtonsBehindIt) {
  int clicks = 0;
  ButtonAt("Behind", {100, 100, 300, 300}, &clicks);
  auto panel = Box("Panel", {0, 0, 1080, 1920});
  panel->AddComponent<Image>()->color = {0, 0, 0, 0.5f};
  Tap({200, 200}, {200, 200});
  EXPECT_EQ(clicks, 0);
  panel->GetComponent<Image>()->raycastTarget = false;
  Tap({200, 200}, {200, 200});
  EXPECT_EQ(clicks, 1) << "a picture that takes no touches lets them through";
}

TEST_F(UiTest, LabelOnAButtonPassesTheTouchToIt) {
  int clicks = 0;
  Button* b = ButtonAt("Play", {100, 100, 300, 200}, &clicks);
  auto label = Box("Label", {0, 0, 300, 200}, b->gameObject());
  label->AddComponent<Text>()->text = "PLAY";
  label->GetComponent<Text>()->raycastTarget = true;  // even one that takes touches
  Tap({200, 200}, {200, 200});
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ButtonShowsItsPressedTintWhileHeld) {
  int clicks = 0;
  Button* b = ButtonAt("Play", {100, 100, 300, 200}, &clicks);
  engine.Input().TouchDown(0, {200, 200});
  Step();
  EXPECT_TRUE(b->isPressed());
  EXPECT_EQ(b->Tint(), b->pressedColor);
  engine.Input().TouchMove(0, {800, 800});
  Step();
  EXPECT_FALSE(b->isPressed()) << "not while the finger is away from it";
  engine.Input().TouchUp(0, {800, 800});
  Step();
  EXPECT_EQ(b->Tint(), b->normalColor);
  b->interactable = false;
  EXPECT_EQ(b->Tint(), b->disabledColor);
}

TEST_F(UiTest, ListenerMayDestroyTheButtonItRunsFor) {
  int clicks = 0;
  Button* b = ButtonAt("Once", {100, 100, 300, 200}, &clicks);
  GameObjectPtr owner = b->gameObject()->shared_from_this();
  b->AddListener([owner] { Destroy(owner); });
  Tap({200, 200}, {200, 200});
  Step();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(Exists(owner));
}

namespace {
class UiTestReceiver : public Behaviour<UiTestReceiver> {
 public:
  std::vector<std::pair<std::string, int>> heard;
  bool HandleMessage(const std::string& m, int a) override {
    heard.push_back({m, a});
    return true;
  }
};
REGISTER_COMPONENT(UiTestReceiver);
}  // namespace

TEST_F(UiTest, SceneBindsClicksToMessages) {
  const auto scene = nlohmann::ordered_json::parse(R"({"objects": [
    {"name": "Menu", "components": [{"type": "UiTestReceiver"}]},
    {"name": "Ui", "components": [{"type": "Canvas"}], "children": [
      {"name": "Home", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "anchoredPosition": [100, 100], "size": [200, 100]},
        {"type": "Image"},
        {"type": "Button", "onClick": [{"ref": "Menu", "message": "GoHome"},
                                       {"ref": "Menu", "message": "SetLevel", "argument": 7}]}]}]}]})");
  SceneLoader::LoadScene(engine.GetScene(), scene, "test");
  Tap({150, 150}, {150, 150});
  auto* receiver = GameObject::Find("Menu")->GetComponent<UiTestReceiver>();
  ASSERT_EQ(receiver->heard.size(), 2u);
  EXPECT_EQ(receiver->heard[0], (std::pair<std::string, int>{"GoHome", 0}));
  EXPECT_EQ(receiver->heard[1], (std::pair<std::string, int>{"SetLevel", 7}));
}

TEST_F(UiTest, EachFingerPressesOnItsOwn) {
  int a = 0, b = 0;
  ButtonAt("A", {100, 100, 200, 200}, &a);
  ButtonAt("B", {600, 100, 200, 200}, &b);
  engine.Input().TouchDown(0, {150, 150});
  engine.Input().TouchDown(1, {650, 150});
  Step();
  engine.Input().TouchUp(1, {650, 150});
  Step();
  EXPECT_EQ(b, 1);
  EXPECT_EQ(a, 0) << "finger 0 is still down";
  engine.Input().TouchUp(0, {650, 150});
  Step();
  EXPECT_EQ(a, 0) << "finger 0 came up over the other button";
  EXPECT_EQ(b, 1);
}

// ---------------------------------------------------------------- input field

class InputFieldTest : public UiTest {
 protected:
  InputFieldTest() {
    auto o = Box("Name", {100, 800, 800, 120});
    o->AddComponent<Image>();
    field = o->AddComponent<InputField>();
    // Shared: the field still ends its editing while the engine goes down, after this fixture.
    field->AddEndEditListener([log = ended](const std::string& t) { log->push_back(t); });
  }
  InputField* field;
  std::shared_ptr<std::vector<std::string>> ended = std::make_shared<std::vector<std::string>>();
};

TEST_F(InputFieldTest, TapFocusesTypingFillsEnterEnds) {
  EventSystem::TypeText("ignored");
  EXPECT_EQ(field->text, "") << "nothing is focused yet";
  Tap({300, 850}, {300, 850});
  ASSERT_TRUE(field->isFocused());
  EventSystem::TypeText("Ann");
  EventSystem::TypeText("a");
  EXPECT_EQ(field->text, "Anna");
  EventSystem::Backspace();
  EXPECT_EQ(field->text, "Ann");
  EXPECT_EQ(field->DisplayText(), "Ann|");
  EventSystem::Submit();
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(*ended, std::vector<std::string>{"Ann"});
  EventSystem::TypeText("x");
  EXPECT_EQ(field->text, "Ann");
}

TEST_F(InputFieldTest, TapElsewhereEndsEditing) {
  Tap({300, 850}, {300, 850});
  ASSERT_TRUE(field->isFocused());
  Tap({300, 300}, {300, 300});
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ended->size(), 1u);
}

TEST_F(InputFieldTest, CharacterLimitCountsCharactersNotBytes) {
  field->characterLimit = 5;
  field->ActivateInputField();
  EventSystem::TypeText("Zoë");       // three characters, four bytes
  EventSystem::TypeText("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");  // three euro signs
  EXPECT_EQ(field->text, "Zoë\xE2\x82\xAC\xE2\x82\xAC");
  EXPECT_EQ(InputField::CountCharacters(field->text), 5u);
  EventSystem::Backspace();
  EXPECT_EQ(field->text, "Zoë\xE2\x82\xAC") << "a whole character goes";
  EventSystem::Backspace();
  EventSystem::Backspace();
  EXPECT_EQ(field->text, "Zo");
  EventSystem::TypeText("\n\t!");
  EXPECT_EQ(field->text, "Zo!") << "control characters are not text";
}

TEST_F(InputFieldTest, NotInteractableFieldCannotBeFocused) {
  field->interactable = false;
  Tap({300, 850}, {300, 850});
  EXPECT_FALSE(field->isFocused());
}

TEST_F(InputFieldTest, LabelChildShowsTheFieldAndThePlaceholder) {
  auto label = Box("Text", {0, 0, 800, 120}, field->gameObject());
  auto* text = label->AddComponent<Text>();
  field->placeholder = "Your name";
  Step();
  EXPECT_EQ(text->text, "Your name");
  field->ActivateInputField();
  EventSystem::TypeText("Bo");
  Step();
  EXPECT_EQ(text->text, "Bo|");
}

TEST_F(InputFieldTest, DestroyedFieldLetsGoOfTheFocus) {
  field->ActivateInputField();
  engine.GetScene().DestroyImmediate(field->gameObject()->shared_from_this());
  EXPECT_EQ(InputField::Focused(), nullptr);
  EventSystem::TypeText("safe");
}

// ---------------------------------------------------------------- scroll view and slider

class ScrollTest : public UiTest {
 protected:
  ScrollTest() {
    view = Box("View", {0, 400, 1080, 1000});
    view->AddComponent<Image>();
    scroll = view->AddComponent<ScrollRect>();
    scroll->inertia = false;
    // Content 3000 high, its top on the view's top.
    content = GameObject::Create("Content", view.get());
    auto* rt = content->AddComponent<RectTransform>();
    rt->anchorMin = {0, 1};
    rt->anchorMax = {1, 1};
    rt->pivot = {0.5f, 1};
    rt->offsetMin = {0, -3000};
    rt->offsetMax = {0, 0};
    rowClicks = 0;
    ButtonAt("Row", {0, 2800, 1080, 200}, &rowClicks, content.get());
  }
  float ContentTop() { return ScreenRect(content.get()).yMax(); }
  GameObjectPtr view, content;
  ScrollRect* scroll;
  int rowClicks;
};

TEST_F(ScrollTest, DragScrollsAndIsClampedAtBothEnds) {
  ASSERT_NEAR(ContentTop(), 1400, 0.01f);
  Tap({500, 800}, {500, 1100});
  EXPECT_NEAR(ContentTop(), 1700, 0.5f) << "dragged up by 300";
  Tap({500, 500}, {500, 1380});
  Tap({500, 500}, {500, 1380});
  Tap({500, 500}, {500, 1380});
  EXPECT_NEAR(ScreenRect(content.get()).yMin(), 400, 0.5f) << "stops with its bottom on the view's bottom";
  EXPECT_NEAR(scroll->normalizedPosition().y, 0, 1e-3f);
  Tap({500, 1300}, {500, 420});
  Tap({500, 1300}, {500, 420});
  Tap({500, 1300}, {500, 420});
  EXPECT_NEAR(ContentTop(), 1400, 0.5f) << "stops with its top on the view's top";
  EXPECT_NEAR(scroll->normalizedPosition().y, 1, 1e-3f);
}

TEST_F(ScrollTest, DragStartingOnARowScrollsInsteadOfClicking) {
  Tap({500, 1300}, {500, 1320});
  EXPECT_EQ(rowClicks, 1) << "a small wobble is still a tap";
  Tap({500, 1300}, {500, 1250});
  EXPECT_EQ(rowClicks, 1) << "a drag is not a click";
}

TEST_F(ScrollTest, ContentOutsideTheViewCannotBeTouched) {
  int below = 0;
  // Below the view's bottom edge but still on the screen.
  GameObject* hidden = ButtonAt("Hidden", {0, 1600, 1080, 200}, &below, content.get())->gameObject();
  ASSERT_TRUE(ScreenRect(hidden).Contains({500, 150}));
  Tap({500, 150}, {500, 150});
  EXPECT_EQ(below, 0);
}

TEST_F(ScrollTest, FlickCoastsAndSlowsDown) {
  scroll->inertia = true;
  engine.Input().TouchDown(0, {500, 600});
  Step();
  for (int i = 1; i <= 4; ++i) {
    engine.Input().TouchMove(0, {500, 600.0f + 40 * i});
    Step();
  }
  engine.Input().TouchUp(0, {500, 760});
  Step();
  float afterRelease = ContentTop();
  EXPECT_GT(scroll->velocity.y, 0);
  Frames(10);
  float coasted = ContentTop();
  EXPECT_GT(coasted, afterRelease + 10);
  Frames(300);
  EXPECT_EQ(scroll->velocity.y, 0) << "it comes to rest";
}

TEST_F(UiTest, SliderFollowsThePressAlongItsLength) {
  auto o = Box("Volume", {100, 100, 800, 80});
  auto* s = o->AddComponent<Slider>();
  s->minValue = 0;
  s->maxValue = 10;
  std::vector<float> heard;
  s->AddListener([&](float v) { heard.push_back(v); });
  engine.Input().TouchDown(0, {300, 140});
  Step();
  EXPECT_NEAR(s->value, 2.5f, 1e-3f);
  engine.Input().TouchMove(0, {2000, 140});
  Step();
  EXPECT_NEAR(s->value, 10, 1e-3f) << "clamped at the end";
  engine.Input().TouchUp(0, {2000, 140});
  Step();
  EXPECT_EQ(heard.size(), 2u);
  s->wholeNumbers = true;
  s->SetValue(3.6f);
  EXPECT_EQ(s->value, 4);
  s->interactable = false;
  Tap({100, 140}, {100, 140});
  EXPECT_EQ(s->value, 4);
}

TEST_F(UiTest, PointerOverUiIsReportedForGameInput) {
  int clicks = 0;
  ButtonAt("Pause", {900, 1750, 150, 150}, &clicks);
  EXPECT_TRUE(EventSystem::IsPointerOverUI(engine.GetScene(), {950, 1800}));
  EXPECT_FALSE(EventSystem::IsPointerOverUI(engine.GetScene(), {500, 500}));
}

// The editing keys of a focused field, as a person presses them: where the caret goes, what is
// selected, and what the clipboard gets.
TEST_F(InputFieldTest, EditingKeysMoveTheCaretSelectAndUseTheClipboard) {
  using K = InputField::EditKey;
  struct Step {
    std::variant<K, const char*> key;  // a key, or text typed
    bool shift = false;
  };
  struct Case {
    const char* why;
    const char* start;
    std::vector<Step> steps;
    const char* text;
    const char* shown;
    const char* clipboard;  // nullptr: left as it was ("kept")
  };
  const Case cases[] = {
      {"select all and type replaces everything", "Username-123", {{K::SelectAll}, {"Ann"}}, "Ann", "Ann|", nullptr},
      {"select all and delete empties the field", "Ann", {{K::SelectAll}, {K::Delete}}, "", "|", nullptr},
      {"home then typing goes in front", "nn", {{K::Home}, {"A"}}, "Ann", "A|nn", nullptr},
      {"end after home goes back to the end", "Ann", {{K::Home}, {K::End}, {"a"}}, "Anna", "Anna|", nullptr},
      {"left and right step over a whole character", "Zoë", {{K::Left}, {K::Left}, {K::Right}, {"-"}}, "Zo-ë", "Zo-|ë",
       nullptr},
      {"delete takes the character after the caret", "Ann", {{K::Home}, {K::Delete}}, "nn", "|nn", nullptr},
      {"shift and left select back from the caret", "Anna", {{K::Left, true}, {K::Left, true}}, "Anna", "An[na]",
       nullptr},
      {"shift and home select to the start", "Anna", {{K::Left}, {K::Home, true}}, "Anna", "[Ann]a", nullptr},
      {"an arrow without shift closes the selection at its side", "Anna", {{K::SelectAll}, {K::Left}, {"_"}}, "_Anna",
       "_|Anna", nullptr},
      {"copy puts the selection on the clipboard", "Anna", {{K::Home}, {K::Right, true}, {K::Right, true}, {K::Copy}},
       "Anna", "[An]na", "An"},
      {"copy without a selection leaves the clipboard", "Anna", {{K::Copy}}, "Anna", "Anna|", nullptr},
      {"cut takes the selection away", "Anna", {{K::SelectAll}, {K::Cut}}, "", "|", "Anna"},
      {"paste goes in at the caret", "Ae", {{K::Left}, {K::Paste}}, "Acopiede", "Acopied|e", nullptr},
      {"paste replaces the selection", "Old name", {{K::SelectAll}, {K::Paste}}, "copied", "copied|", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Clipboard::SetText("copied");
    field->DeactivateInputField();
    field->SetText(c.start);
    field->ActivateInputField();
    for (const Step& s : c.steps) {
      if (const K* key = std::get_if<K>(&s.key)) EventSystem::EditKey(*key, s.shift);
      else EventSystem::TypeText(std::get<const char*>(s.key));
    }
    EXPECT_EQ(field->text, c.text);
    EXPECT_EQ(field->DisplayText(), c.shown);
    EXPECT_EQ(Clipboard::GetText(), c.clipboard ? c.clipboard : "copied");
  }
}

TEST_F(InputFieldTest, PastingKeepsToTheLimitAndToOneLine) {
  field->characterLimit = 6;
  field->SetText("Zo");
  field->ActivateInputField();
  Clipboard::SetText("ë1234567\nsecond line");
  EventSystem::EditKey(InputField::EditKey::Paste, false);
  EXPECT_EQ(field->text, "Zoë123");
  // Text set from outside leaves no caret behind it: typing goes at the new end.
  field->text = "A";
  EventSystem::TypeText("b");
  EXPECT_EQ(field->text, "Ab");
}
