// The leaderboard rows of ButtonCreator.
//
// The rows are placed by world position, one tenth of a world unit apart, while the table
// grows by 150 of its own units per row. The leaderboard panel is a canvas of its own whose
// object is scaled 1/1500, so a world unit there is 1500 reference pixels and the two steps
// agree. A row's position is its pivot, three rows above its top in the templates: the row
// placed 0.3 - 0.1 i above the table's top (the table at scale 1) has its top 150 i below it.
// content/Scenes/README.md has the whole layout.
#include <limits>
#include <stdexcept>
#include <string>

#include "menus/ButtonActions.h"
#include "menus/ButtonCreator.h"
#include "online/FireBaseIntegration.h"
#include "online/RatingText.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Resources.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"

using engine::GameObject;
using engine::GameObjectPtr;

std::string ButtonCreator::prefabDir = "Prefabs/RatingItem";
GameObjectPtr ButtonCreator::ratingTable;
ButtonCreator::RatingShown ButtonCreator::ratingShown;

namespace {

constexpr float kRowGrowth = 150;
constexpr int kPlaceChild = 0, kAvatarChild = 1, kNameChild = 2, kValueChild = 3;

GameObject& Table() {
  if (!engine::Exists(ButtonCreator::ratingTable)) {
    ButtonCreator::ratingTable = ButtonActions::RatingContentTable();
    ButtonCreator::ratingShown = {};
  }
  if (!engine::Exists(ButtonCreator::ratingTable))
    throw std::runtime_error("the leaderboard has no table: \"RatingContent\" has not been found");
  return *ButtonCreator::ratingTable;
}

engine::RectTransform& TableRect(GameObject& table) {
  auto* rect = table.GetComponent<engine::RectTransform>();
  if (!rect) throw std::runtime_error("the leaderboard table \"" + table.name + "\" has no RectTransform");
  return *rect;
}

template <class T>
T* ChildComponent(const GameObject& row, int index) {
  GameObject* child = index < row.ChildCount() ? row.GetChild(index) : nullptr;
  return child ? child->GetComponent<T>() : nullptr;
}

// The template of that place, checked before any row of it is made.
GameObjectPtr RowTemplate(size_t place) {
  const std::string path = ButtonCreator::prefabDir + (place <= 3 ? std::to_string(place) : "");
  GameObjectPtr prefab = engine::Resources::LoadTemplate(path);
  if (!prefab) throw std::runtime_error("no leaderboard row template \"" + path + "\"");
  if (!ChildComponent<engine::Text>(*prefab, kPlaceChild) || !ChildComponent<engine::Image>(*prefab, kAvatarChild) ||
      !ChildComponent<engine::Text>(*prefab, kNameChild) || !ChildComponent<engine::Text>(*prefab, kValueChild))
    throw std::runtime_error("the leaderboard row template \"" + path +
                             "\" needs a Text, an Image, a Text and a Text as its first four children");
  return prefab;
}

// The width of a row's column in ems of its label's font; a column without a rectangle has no
// bound.
float Ems(const GameObject& column, const engine::Text& label) {
  auto* rect = column.GetComponent<engine::RectTransform>();
  return rect && label.fontSize > 0 ? rect->rect().width / label.fontSize : std::numeric_limits<float>::max();
}

float Width(const GameObject& column) {
  auto* rect = column.GetComponent<engine::RectTransform>();
  return rect ? rect->rect().width : 0;
}

}  // namespace

void ButtonCreator::RemoveRatingPanels() {
  GameObject& table = Table();
  engine::RectTransform& rect = TableRect(table);
  for (int i = table.ChildCount() - 1; i >= 0; --i) {
    GameObject* row = table.GetChild(i);
    // A row removed earlier in this frame is still a child until the frame ends; shrinking the
    // table for it again would leave the table short of its rows after the next build.
    if (!row->activeSelf()) continue;
    row->SetActive(false);
    engine::Destroy(row);
    rect.offsetMin.y += kRowGrowth;
  }
}

void ButtonCreator::GetRatingPanels(const std::string& type) {
  const std::vector<RatingEntry>& users = FireBaseIntegration::GetSortedUsers(type);
  GameObject& table = Table();
  engine::RectTransform& rect = TableRect(table);
  table.SetPosition({0, 0, 0});
  for (size_t i = 0; i < users.size(); ++i) {
    const RatingEntry& entry = users[i];
    const size_t place = i + 1;
    GameObjectPtr row = engine::Instantiate(RowTemplate(place), &table);
    rect.offsetMin.y -= kRowGrowth;
    if (place > 3) ChildComponent<engine::Text>(*row, kPlaceChild)->text = std::to_string(place);
    auto* avatar = ChildComponent<engine::Image>(*row, kAvatarChild);
    // A missing picture is logged by the loader; the row then shows no picture rather than a
    // blank square.
    avatar->sprite = engine::Sprite::Load("Avatars/png/" + entry.logo);
    avatar->SetEnabled(avatar->sprite != nullptr);
    // Names and values come from other players' records: they are fitted to their columns.
    auto* name = ChildComponent<engine::Text>(*row, kNameChild);
    name->text = FitName(entry.name, Ems(*row->GetChild(kNameChild), *name));
    auto* value = ChildComponent<engine::Text>(*row, kValueChild);
    value->text = std::to_string(entry.value);
    value->fontSize = FitNumberSize(value->text.size(), Width(*row->GetChild(kValueChild)), value->fontSize);
    const engine::Vector3 at = table.Position();
    row->SetPosition({0, at.y + 0.5f * table.localScale.y - 0.2f - 0.1f * static_cast<float>(i), 0});
  }
  ratingShown = {type, users.size()};
  // The origin is the middle of the screen; a new ranking is read from its first place.
  if (auto* scroll = table.Parent() ? table.Parent()->GetComponent<engine::ScrollRect>() : nullptr) {
    scroll->velocity = {};
    scroll->SetNormalizedPosition({0, 1});
  }
}
