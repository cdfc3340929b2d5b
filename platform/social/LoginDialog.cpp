#include "platform/social/LoginDialog.h"

#include "platform/scene/Scene.h"
#include "platform/social/SocialNetwork.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace engine::LoginDialog {
namespace {

// In reference pixels of the 1080x1920 canvas.
constexpr float kCardWidth = 936;
constexpr float kMargin = 48;
constexpr float kTitleHeight = 112;
constexpr float kLeadHeight = 72;
constexpr float kLineHeight = 84;
constexpr float kGap = 24;

const Color kShade = Color::FromBytes(0, 0, 0, 166);
const Color kCard = Color::FromBytes(255, 255, 255);
const Color kInk = Color::FromBytes(28, 30, 33);
const Color kQuiet = Color::FromBytes(75, 79, 86);
const Color kAccept = Color::FromBytes(24, 119, 242);
const Color kDecline = Color::FromBytes(228, 230, 235);

GameObjectPtr Box(Scene& scene, const char* name, GameObject* parent) {
  auto object = scene.CreateObject(name, parent);
  object->AddComponent<RectTransform>();
  return object;
}

// A band across the card at `top` reference pixels below its top edge.
GameObjectPtr Row(Scene& scene, const char* name, GameObject* card, float top, float height) {
  auto object = Box(scene, name, card);
  auto* rt = object->GetComponent<RectTransform>();
  rt->anchorMin = {0, 1};
  rt->anchorMax = {1, 1};
  rt->offsetMin = {kMargin, -top - height};
  rt->offsetMax = {-kMargin, -top};
  return object;
}

Text* Label(Scene& scene, GameObject* parent, const std::string& words, float size, bool bold, Color color,
            TextAnchor alignment) {
  auto label = Box(scene, "Label", parent);
  label->GetComponent<RectTransform>()->Stretch();
  auto* text = label->AddComponent<Text>();
  text->text = words;
  text->fontSize = size;
  text->bold = bold;
  text->color = color;
  text->alignment = alignment;
  text->wrap = false;
  return text;
}

void AddButton(Scene& scene, const char* name, GameObject* card, float bottom, const std::string& words, Color face,
               Color ink, bool accept) {
  auto object = Box(scene, name, card);
  auto* rt = object->GetComponent<RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 0};
  rt->offsetMin = {kMargin, bottom};
  rt->offsetMax = {-kMargin, bottom + kButtonHeight};
  object->AddComponent<Image>()->color = face;
  object->AddComponent<Button>()->AddListener([accept] { SocialNetwork::AnswerLogIn(accept); });
  Label(scene, object.get(), words, 56, true, ink, {});
}

}  // namespace

std::string Describe(const std::string& permission) {
  if (permission == "public_profile") return "Your public profile";
  if (permission == "email") return "Your email address";
  return permission;
}

GameObjectPtr Create(Scene& scene, const std::vector<std::string>& permissions) {
  auto root = scene.CreateObject("SocialLoginDialog");
  root->AddComponent<Canvas>()->sortingOrder = kSortingOrder;

  // Takes every touch that misses the card, so the game under it cannot be played meanwhile.
  auto shade = Box(scene, "Shade", root.get());
  shade->GetComponent<RectTransform>()->Stretch();
  shade->AddComponent<Image>()->color = kShade;

  const float listTop = kMargin + kTitleHeight + kLeadHeight;
  const float buttonsTop = listTop + kLineHeight * static_cast<float>(permissions.size()) + kMargin;
  const float height = buttonsTop + 2 * kButtonHeight + kGap + kMargin;
  auto card = Box(scene, "Card", root.get());
  auto* rt = card->GetComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0.5f, 0.5f};
  rt->offsetMin = {-kCardWidth / 2, -height / 2};
  rt->offsetMax = {kCardWidth / 2, height / 2};
  card->AddComponent<Image>()->color = kCard;

  Label(scene, Row(scene, "Title", card.get(), kMargin, kTitleHeight).get(), "Log in", 80, true, kInk,
        {HAlign::Left, VAlign::Middle});
  Label(scene, Row(scene, "Lead", card.get(), kMargin + kTitleHeight, kLeadHeight).get(),
        "The game asks to see:", 44, false, kQuiet, {HAlign::Left, VAlign::Middle});
  auto list = Box(scene, "Permissions", card.get());
  list->GetComponent<RectTransform>()->Stretch();
  float top = listTop;
  for (const auto& permission : permissions) {
    Label(scene, Row(scene, "Permission", list.get(), top, kLineHeight).get(), "\u2022  " + Describe(permission), 56,
          false, kInk, {HAlign::Left, VAlign::Middle});
    top += kLineHeight;
  }

  AddButton(scene, "Accept", card.get(), kMargin + kButtonHeight + kGap, "Continue", kAccept,
            Color::FromBytes(255, 255, 255), true);
  AddButton(scene, "Cancel", card.get(), kMargin, "Not now", kDecline, kInk, false);
  return root;
}

}  // namespace engine::LoginDialog
