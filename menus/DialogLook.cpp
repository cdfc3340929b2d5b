#include "menus/DialogLook.h"

#include "platform/ui/Dialog.h"

using engine::Color;

void UseGameDialogLook() {
  engine::DialogStyle style;
  style.shade = Color::FromBytes(0, 10, 30, 204);
  style.card = Color::FromBytes(27, 56, 124);
  style.cardSprite = "UI/dialog";
  style.title = Color::FromBytes(255, 255, 255);
  style.body = Color::FromBytes(191, 212, 255);
  style.mainFace = Color::FromBytes(255, 209, 92);
  style.mainInk = Color::FromBytes(11, 27, 63);
  style.otherFace = Color::FromBytes(255, 255, 255, 46);
  style.otherInk = Color::FromBytes(255, 255, 255);
  style.buttonSprite = "UI/pill";
  engine::DialogStyle::Set(style);
}
