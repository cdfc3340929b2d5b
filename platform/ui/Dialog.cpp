#include "platform/ui/Dialog.h"

#include <algorithm>

#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace engine {
namespace {

// In reference pixels of the 1080x1920 canvas.
constexpr float kCardWidth = 936;
constexpr float kMargin = 48;
constexpr float kTitleHeight = 112;
constexpr float kLineHeight = 72;
constexpr float kBodySize = 48;
constexpr float kGap = 24;
// Characters of body text that fit across the card at kBodySize, a little on the safe side.
constexpr size_t kLineCharacters = 30;

DialogStyle& TheStyle() {
  static DialogStyle style;
  return style;
}

GameObjectPtr Box(Scene& scene, const std::string& name, GameObject* parent) {
  auto object = scene.CreateObject(name, parent);
  object->AddComponent<RectTransform>();
  return object;
}

// A band across the card at `top` reference pixels below its top edge.
GameObjectPtr Row(Scene& scene, const std::string& name, GameObject* card, float top, float height) {
  auto object = Box(scene, name, card);
  auto* rt = object->GetComponent<RectTransform>();
  rt->anchorMin = {0, 1};
  rt->anchorMax = {1, 1};
  rt->offsetMin = {kMargin, -top - height};
  rt->offsetMax = {-kMargin, -top};
  return object;
}

Text* Label(GameObject* object, const std::string& words, float size, bool bold, Color color, TextAnchor alignment,
            bool wrap) {
  auto* text = object->AddComponent<Text>();
  text->text = words;
  text->fontSize = size;
  text->bold = bold;
  text->color = color;
  text->alignment = alignment;
  text->wrap = wrap;
  return text;
}

SpritePtr SpriteOrNone(const std::string& path) { return path.empty() ? nullptr : Sprite::Load(path); }

// The rows a line of body text takes once wrapped.
int RowsOf(const std::string& line) {
  size_t characters = 0;
  for (unsigned char c : line) characters += (c & 0xC0) != 0x80;
  return static_cast<int>(std::max<size_t>(1, (characters + kLineCharacters - 1) / kLineCharacters));
}

}  // namespace

const DialogStyle& DialogStyle::Current() { return TheStyle(); }
void DialogStyle::Set(DialogStyle style) { TheStyle() = std::move(style); }

GameObjectPtr Dialog::Create(Scene& scene, const std::string& name, const std::string& title,
                             const std::vector<std::string>& lines, const std::vector<DialogButton>& buttons) {
  const DialogStyle& style = DialogStyle::Current();
  auto root = scene.CreateObject(name);
  root->AddComponent<Canvas>()->sortingOrder = kSortingOrder;

  // Takes every touch that misses the card, so the game under it cannot be played meanwhile.
  auto shade = Box(scene, "Shade", root.get());
  shade->GetComponent<RectTransform>()->Stretch();
  shade->AddComponent<Image>()->color = style.shade;

  float linesHeight = 0;
  for (const auto& line : lines) linesHeight += kLineHeight * RowsOf(line);
  const float buttonsTop = kMargin + kTitleHeight + kGap + linesHeight + kMargin;
  const float buttonsHeight = buttons.empty() ? 0
                                              : kButtonHeight * static_cast<float>(buttons.size()) +
                                                    kGap * static_cast<float>(buttons.size() - 1);
  const float height = buttonsTop + buttonsHeight + kMargin;
  auto card = Box(scene, "Card", root.get());
  auto* rt = card->GetComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
  rt->offsetMin = {-kCardWidth / 2, -height / 2};
  rt->offsetMax = {kCardWidth / 2, height / 2};
  auto* face = card->AddComponent<Image>();
  face->color = style.card;
  face->sprite = SpriteOrNone(style.cardSprite);

  Label(Row(scene, "Title", card.get(), kMargin, kTitleHeight).get(), title, 72, true, style.title,
        {HAlign::Center, VAlign::Middle}, false);
  float top = kMargin + kTitleHeight + kGap;
  for (const auto& line : lines) {
    const float rows = static_cast<float>(RowsOf(line));
    Label(Row(scene, "Line", card.get(), top, kLineHeight * rows).get(), line, kBodySize, false, style.body,
          {HAlign::Center, VAlign::Middle}, true);
    top += kLineHeight * rows;
  }

  float buttonTop = buttonsTop;
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto object = Row(scene, buttons[i].name, card.get(), buttonTop, kButtonHeight);
    auto* image = object->AddComponent<Image>();
    image->color = i == 0 ? style.mainFace : style.otherFace;
    image->sprite = SpriteOrNone(style.buttonSprite);
    auto* button = object->AddComponent<Button>();
    if (buttons[i].onClick) button->AddListener(buttons[i].onClick);
    auto label = Box(scene, "Label", object.get());
    label->GetComponent<RectTransform>()->Stretch();
    Label(label.get(), buttons[i].words, 56, true, i == 0 ? style.mainInk : style.otherInk, {}, false);
    buttonTop += kButtonHeight + kGap;
  }
  return root;
}

}  // namespace engine
