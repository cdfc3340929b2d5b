#pragma once
// A modal card over everything else: a shade that takes every touch around it, a title, lines of
// text and one or two buttons. The game gives it its own look (DialogStyle::Set); the social
// network's log-in sheet and the link notice are built with it.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Sprite.h"
#include "platform/scene/GameObject.h"

namespace engine {

class Scene;

struct DialogStyle {
  Color shade = Color::FromBytes(0, 0, 0, 166);
  Color card = Color::FromBytes(255, 255, 255);
  std::string cardSprite;  // a resource path; empty draws a plain rectangle
  Color title = Color::FromBytes(28, 30, 33);
  Color body = Color::FromBytes(75, 79, 86);
  // The first button is the main one.
  Color mainFace = Color::FromBytes(24, 119, 242), mainInk = Color::FromBytes(255, 255, 255);
  Color otherFace = Color::FromBytes(228, 230, 235), otherInk = Color::FromBytes(28, 30, 33);
  std::string buttonSprite;

  static const DialogStyle& Current();
  static void Set(DialogStyle style);
};

struct DialogButton {
  std::string name;   // the object's name under "Card"
  std::string words;
  std::function<void()> onClick;
};

namespace Dialog {

// Over every other canvas, the ad banner's too.
constexpr int kSortingOrder = 2000;
constexpr float kButtonHeight = 160;

// The root object `name` with "Shade" and "Card"; the card holds "Title", one "Line" per line
// (a line may be long: it wraps and takes the rows it needs) and the buttons, main one first.
GameObjectPtr Create(Scene& scene, const std::string& name, const std::string& title,
                     const std::vector<std::string>& lines, const std::vector<DialogButton>& buttons);

}  // namespace Dialog
}  // namespace engine
