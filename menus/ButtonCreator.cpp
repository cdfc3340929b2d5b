#include "menus/ButtonCreator.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <cmath>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "board/Game.h"
#include "board/GameColors.h"
#include "menus/ButtonActions.h"
#include "menus/NumericComparer.h"
#include "platform/core/Log.h"
#include "platform/scene/Resources.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "progress/Settings.h"

using engine::Button;
using engine::GameObject;
using engine::GameObjectPtr;
using engine::Image;
using engine::Log;
using engine::Text;

std::vector<GameObjectPtr> ButtonCreator::levelButtons;

namespace {

constexpr int kColumns = 4;
constexpr int kFirstColumnX = -400;
constexpr int kColumnStep = 260;
constexpr int kRowStep = -260;
constexpr float kFirstRowFactor = 1.9f;
constexpr float kFirstAvatarX = -390;
constexpr float kAvatarStep = 170;
constexpr float kStripGrowth = 300;
const engine::Color kUnlockedLabel{0, 0, 0, 1};
// Room the grid keeps below its last row, so that the last row does not end on the view's edge
// (the view itself ends above the advert card).
constexpr float kRoomBelowLastRow = 40;

int32_t ParseLevel(const std::string& name) {
  int32_t level = 0;
  const char* end = name.data() + name.size();
  auto [stop, error] = std::from_chars(name.data(), end, level);
  if (name.empty() || error != std::errc() || stop != end)
    throw std::runtime_error("the level text \"" + name + "\" is not named by a level number");
  return level;
}

// The label by which a level button is known, on its first child.
Text* LevelLabel(const GameObject& button) {
  GameObject* first = button.ChildCount() > 0 ? button.GetChild(0) : nullptr;
  return first ? first->GetComponent<Text>() : nullptr;
}

// The level a button stands for, read from its label.
std::optional<int32_t> LevelOf(const GameObject& button) {
  const Text* label = LevelLabel(button);
  if (!label) return std::nullopt;
  int32_t level = 0;
  const char* end = label->text.data() + label->text.size();
  auto [stop, error] = std::from_chars(label->text.data(), end, level);
  if (label->text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return level;
}

// An open level shows its number large on its face; a locked one small and light under its
// lock, so that a player sees which level each lock keeps.
void ShowLevelNumber(Text& label, bool locked) {
  label.color = locked ? engine::Color{1, 1, 1, 0.9f} : kUnlockedLabel;
  label.fontSize = locked ? 36.0f : 80.0f;
  if (auto* place = label.gameObject()->GetComponent<engine::RectTransform>()) {
    place->anchorMin = {0, locked ? 0.03f : 0.34f};
    place->anchorMax = {1, locked ? 0.21f : 1.0f};
    place->offsetMin = {0, 0};
    place->offsetMax = {0, locked ? 0.0f : -10.0f};
  }
}

// Grows the grid's content downwards until it holds its lowest button and the room below it,
// however many levels there are; its top edge and the buttons stay where they are on screen.
// Called before the buttons are first laid out: their positions still count from their anchor.
void FitGridBelow(GameObject& grid, const std::vector<GameObjectPtr>& buttons) {
  auto* content = grid.GetComponent<engine::RectTransform>();
  auto* last = buttons.empty() ? nullptr : buttons.back()->GetComponent<engine::RectTransform>();
  if (!content || !last) return;
  const engine::Rect now = content->rect();
  const float share = last->anchorMin.y;  // of the grid's height, where the buttons count from
  const float bottom = now.yMin() + now.height * share + buttons.back()->localPosition.y -
                       last->sizeDelta().y * last->pivot.y * buttons.back()->localScale.y;
  const float missing = now.yMin() - (bottom - kRoomBelowLastRow);
  if (missing <= 0) return;
  content->offsetMin.y -= missing;
  // Their anchor went down with the bottom edge by (1 - share) of it: up by as much again.
  for (const auto& button : buttons) button->localPosition.y += (1 - share) * missing;
}


// The player's avatar wears the "Chosen" ring in the strip; the others do not.
void MarkChosenAvatar(GameObject& strip, const std::string& chosen) {
  for (const auto& button : strip.Children())
    if (GameObject* mark = button->FindChild("Chosen")) mark->SetActive(button->name == chosen);
}

void ShowAvatar(const std::weak_ptr<GameObject>& holder, const engine::SpritePtr& avatar) {
  if (auto object = holder.lock(); object && !object->IsDestroyed())
    if (auto* image = object->GetComponent<Image>()) image->sprite = avatar;
}

// The button template at `path`, checked for what every button needs.
GameObjectPtr RequireTemplate(const std::string& path) {
  GameObjectPtr prefab = engine::Resources::LoadTemplate(path);
  if (!prefab) throw std::runtime_error("no button template \"" + path + "\"");
  if (!prefab->GetComponent<Image>() || !prefab->GetComponent<Button>())
    throw std::runtime_error("the button template \"" + path + "\" needs an Image and a Button");
  return prefab;
}

}  // namespace

GameObjectPtr ButtonCreator::CreateButton(const std::string& ButtonRes, GameObject* panel, engine::Vector3 position,
                                          const std::string& text, std::function<void()> method,
                                          engine::SpritePtr icon) {
  GameObjectPtr button = engine::Instantiate(RequireTemplate(ButtonRes), panel);
  try {
    if (auto* label = button->GetComponentInChildren<Text>(true)) label->text = text;
  } catch (const std::exception& e) {
    Log::Info("Button label \"" + text + "\" not set: " + e.what());
  }
  button->localPosition = position;
  button->GetComponent<Image>()->sprite = std::move(icon);
  button->GetComponent<Button>()->AddListener(std::move(method));
  return button;
}

void ButtonCreator::LoadMainLevelButtons(const std::string& buttonPath, GameObject* mainPanel) {
  GameObject* menuRoot = MenuRoot();
  auto* menuRect = menuRoot ? menuRoot->GetComponent<engine::RectTransform>() : nullptr;
  if (!menuRect) throw std::runtime_error("the level grid needs the first child of \"BallGame\" with a RectTransform");
  const float ymax = menuRect->rect().yMax();
  levelButtons.clear();
  try {
    auto texts = engine::Resources::LoadAllTexts("Levels/");
    std::stable_sort(texts.begin(), texts.end(), NumericComparer());
    GameObject* parent = mainPanel ? mainPanel->FindChild("Main/Grid/Panel") : nullptr;
    if (!parent) throw std::runtime_error("no \"Main/Grid/Panel\" under the main menu to hold the level buttons");
    RequireTemplate(buttonPath);
    const int y0 = static_cast<int>(std::trunc(ymax * kFirstRowFactor));
    int x = kFirstColumnX, y = y0;
    int k = 0;
    int32_t lastLevel = 0;
    std::shared_ptr<Game> lastGame;
    for (const auto& resource : texts) {
      // One bad file costs its own button only; the grid closes up behind it.
      int32_t level = 0;
      try {
        level = ParseLevel(resource.name);
      } catch (const std::exception& e) {
        Log::Error("Level buttons: " + std::string(e.what()) + "; it is left out");
        continue;
      }
      if (lastGame && level <= lastLevel) {
        Log::Warning("Level buttons: \"" + resource.name + "\" names level " + std::to_string(level) +
                   " again; it is left out");
        continue;
      }
      if (level > lastLevel + 1)
        Log::Warning("Level buttons: no level " +
                   (level == lastLevel + 2 ? std::to_string(lastLevel + 1)
                                           : std::to_string(lastLevel + 1) + " to " + std::to_string(level - 1)) +
                   " is shipped; level " + std::to_string(level) + " opens " +
                   (lastGame ? "when level " + std::to_string(lastLevel) + " is won" : "from the start"));
      if (!Settings::GetMainGame(level))
        Settings::SetMainGame(std::make_shared<Game>(GameTypes::Main, level, resource.text, false));
      std::shared_ptr<Game> game = Settings::GetMainGame(level);
      if (!game) throw std::runtime_error("level " + resource.name + " could not be stored");
      game->fileText = resource.text;

      GameObjectPtr object = CreateButton(
          buttonPath, parent, engine::Vector3(static_cast<float>(x), static_cast<float>(y), 0), std::to_string(level),
          [game] { game->StartGame(ButtonActions::GetPanel("GameArea").get(), MenuRoot()); }, game->GetAvatar());

      // By number: the nearest shipped level below this one rules, so a missing number is no wall.
      const bool locked = level > 1 && lastGame && !lastGame->Finished();
      if (!locked && level > 1 && level > lastLevel + 1) game->SetIsOpen(true);
      Text* label = LevelLabel(*object);
      if (!label) throw std::runtime_error("the level button template \"" + buttonPath + "\" has no label on its first child");
      object->GetComponent<Button>()->interactable = !locked;
      object->GetComponent<Image>()->sprite = game->GetAvatar();
      ShowLevelNumber(*label, locked);
      levelButtons.push_back(object);
      lastLevel = level;
      lastGame = game;
      ++k;
      if (k % kColumns == 0) {
        y += kRowStep;
        x = kFirstColumnX;
      } else {
        x += kColumnStep;
      }
    }
    FitGridBelow(*parent, levelButtons);
  } catch (const std::exception& e) {
    Log::Error("Level buttons: " + std::string(e.what()));
  }
}

GameObject* ButtonCreator::MenuRoot() {
  GameObjectPtr ballGame = ButtonActions::GetPanel("BallGame");
  return ballGame && ballGame->ChildCount() > 0 ? ballGame->GetChild(0) : nullptr;
}

Button* ButtonCreator::GetLevelButton(int32_t level) {
  const std::string key = std::to_string(level);
  for (const auto& object : levelButtons) {
    if (!engine::Exists(object)) continue;
    if (Text* label = LevelLabel(*object); label && label->text == key) return object->GetComponent<Button>();
  }
  return nullptr;
}

Button* ButtonCreator::GetNextLevelButton(int32_t level) {
  // The buttons stand in the order of their numbers.
  for (const auto& object : levelButtons) {
    if (!engine::Exists(object)) continue;
    if (const auto number = LevelOf(*object); number && *number > level) return object->GetComponent<Button>();
  }
  return nullptr;
}

void ButtonCreator::UpdateLevelButton(int32_t level) {
  std::shared_ptr<Game> game = Settings::GetMainGame(level);
  Button* button = GetLevelButton(level);
  if (!game || !button) {
    Log::Error("No level button to refresh for level " + std::to_string(level));
    return;
  }
  button->gameObject()->GetComponent<Image>()->sprite = game->GetAvatar();

  Button* nextButton = GetNextLevelButton(level);
  const auto nextLevel = nextButton ? LevelOf(*nextButton->gameObject()) : std::nullopt;
  std::shared_ptr<Game> next = nextLevel ? Settings::GetMainGame(*nextLevel) : nullptr;
  if (!next) return;
  if (game->Finished()) {
    next->SetIsOpen(true);
    if (nextButton) {
      if (Text* label = LevelLabel(*nextButton->gameObject())) ShowLevelNumber(*label, false);
      nextButton->interactable = true;
    }
  }
  if (nextButton) nextButton->gameObject()->GetComponent<Image>()->sprite = next->GetAvatar();
}

void ButtonCreator::LoadAvatarButtons(const std::string& buttonPath, Button* main_IconButton, Image* userLogo) {
  GameObjectPtr slider = GameObject::Find("UserImagesSlider");
  GameObject* parent = slider && slider->ChildCount() > 0 ? slider->GetChild(0) : nullptr;
  auto* strip = parent ? parent->GetComponent<engine::RectTransform>() : nullptr;
  if (!strip) throw std::runtime_error("the avatar strip needs \"UserImagesSlider\" with a first child that has a RectTransform");

  std::weak_ptr<GameObject> icon, logo;
  if (main_IconButton && main_IconButton->gameObject()) icon = main_IconButton->gameObject()->shared_from_this();
  if (userLogo && userLogo->gameObject()) logo = userLogo->gameObject()->shared_from_this();

  RequireTemplate(buttonPath);
  std::weak_ptr<GameObject> stripObject = parent->shared_from_this();
  float x = kFirstAvatarX;
  for (const auto& name : engine::Resources::List("Avatars/png", {".png", ".svg"})) {
    engine::SpritePtr picture = engine::Sprite::Load("Avatars/png/" + name);
    if (!picture || !picture->LooksLikePicture()) {
      // A gap in the strip would show an empty button: the broken picture is left out.
      Log::Error("Avatar \"" + name + "\" is not a picture that can be shown; it is left out");
      continue;
    }
    GameObjectPtr button = CreateButton(
        buttonPath, parent, {x, 0, 0}, "",
        [name, icon, logo, stripObject] {
          Settings::SetAvatar(name);
          engine::SpritePtr avatar = Settings::GetAvatar();
          ShowAvatar(icon, avatar);
          ShowAvatar(logo, avatar);
          if (auto strip = stripObject.lock()) MarkChosenAvatar(*strip, name);
        },
        picture);
    button->name = name;
    strip->offsetMax = strip->offsetMax + engine::Vector2(kStripGrowth, 0);
    x += kAvatarStep;
  }
  MarkChosenAvatar(*parent, Settings::GetProgress().userAvatarName);
}
