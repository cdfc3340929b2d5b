// The menu's two themes: bars and bodies in the palette's colours of the stored theme, and the
// main menu's background picture.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "board/GameColors.h"
#include "menus/ButtonActions.h"
#include "platform/ui/Image.h"
#include "progress/Settings.h"

using engine::Color;
using engine::GameObject;

namespace {

// The store's body in the light theme: its own blue, translucent.
const Color kLightStoreBody = Color::FromBytes(8, 97, 157, 50);

engine::Image* ImageAt(GameObject* panel, const char* path) {
  GameObject* object = panel->FindChild(path);
  if (!object) throw std::runtime_error("\"" + panel->name + "\" has no \"" + path + "\" to paint");
  auto* image = object->GetComponent<engine::Image>();
  if (!image) throw std::runtime_error("\"" + panel->name + "/" + path + "\" has no Image to paint");
  return image;
}

engine::Image* OwnImage(GameObject* object) {
  auto* image = object->GetComponent<engine::Image>();
  if (!image) throw std::runtime_error("\"" + object->name + "\" has no Image to paint");
  return image;
}

void Remove(std::vector<engine::GameObjectPtr>& list, const engine::GameObjectPtr& member) {
  list.erase(std::remove(list.begin(), list.end(), member), list.end());
}

}  // namespace

void ButtonActions::ChangeStyle() {
  Settings::ChangeTheme();
  SetMainStyle();
}

void ButtonActions::SetMainStyle() {
  Remove(panels, simpleInfoPanel);
  Remove(panels, gameArea);
  try {
    Paint();
  } catch (...) {
    // A half-painted menu still finds every panel.
    panels.push_back(simpleInfoPanel);
    panels.push_back(gameArea);
    throw;
  }
  panels.push_back(simpleInfoPanel);
  panels.push_back(gameArea);
  Settings::SaveSettings();
}

void ButtonActions::Paint() {

  const GameColors& colors = Settings::GetColors();
  const bool dark = Settings::isDark();
  const Color bars = dark ? colors.darkBlueDark : colors.darkBlue;
  const Color body = dark ? colors.lightBlueDark : colors.lightBlue;

  ImageAt(mainPanel.get(), "Header/Background")->color = bars;
  ImageAt(mainPanel.get(), "Bottom")->color = bars;
  for (const auto& panel : panels) {
    GameObject* main = panel->FindChild("Main");
    ImageAt(panel.get(), "Header/Background")->color = bars;
    if (!dark && panel->name == "StorePanel") {
      if (!main) throw std::runtime_error("\"StorePanel\" has no \"Main\" to paint");
      OwnImage(main)->color = colors.lightBlue;
      OwnImage(main)->color = kLightStoreBody;
      continue;
    }
    if (GameObject* bottom = panel->FindChild("Bottom")) OwnImage(bottom)->color = bars;
    OwnImage(main ? main : panel.get())->color = body;
  }
  ImageAt(mainPanel.get(), "Main")->sprite = colors.GetMainBG(dark);
}
