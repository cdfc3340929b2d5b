// The leaderboard rows of ButtonCreator.
//
// The rows are placed by world position, one tenth of a world unit apart, while the table
// grows by 150 of its own units per row. The leaderboard panel is a canvas of its own whose
// object is scaled 1/1500, so a world unit there is 1500 reference pixels and the two steps
// agree. A row's position is its pivot, three rows above its top in the templates: the row
// placed 0.3 - 0.1 i above the table's top (the table at scale 1) has its top 150 i below it.
// content/Scenes/README.md has the whole layout.
//
// Only the places in view and a screen's worth on each side have rows; the table is still as
// tall as every place, so the scroll view scrolls through all of them, and a row that leaves
// that window is filled anew for a place that comes into it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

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

// The rows of the table as built: the ranking they show, the places that have rows, the rows
// kept for reuse (by template: 0 for the generic one, else its place) and how many places the
// table was grown by.
struct RowWindow {
  std::vector<RatingEntry> entries;
  size_t first = 0, last = 0;  // places [first, last) from 0 have rows
  std::map<size_t, GameObjectPtr> rows;
  std::map<size_t, std::vector<GameObjectPtr>> spare;
  size_t grown = 0;
};
RowWindow window;
constexpr int kPlaceChild = 0, kAvatarChild = 1, kNameChild = 2, kValueChild = 3;

GameObject& Table() {
  if (!engine::Exists(ButtonCreator::ratingTable)) {
    ButtonCreator::ratingTable = ButtonActions::RatingContentTable();
    ButtonCreator::ratingShown = {};
    window = {};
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

size_t TemplateOf(size_t place) { return place <= 3 ? place : 0; }

// Writes the entry at index i (place i + 1) into a row made from that place's template.
void Fill(GameObject& table, GameObject& row, size_t i, const RatingEntry& entry) {
  const size_t place = i + 1;
  // A reused row's value may have been made smaller for a longer number: the template's size.
  const float templateSize = ChildComponent<engine::Text>(*RowTemplate(place), kValueChild)->fontSize;
  if (place > 3) ChildComponent<engine::Text>(row, kPlaceChild)->text = std::to_string(place);
  auto* avatar = ChildComponent<engine::Image>(row, kAvatarChild);
  // A missing picture is logged by the loader; the row then shows no picture rather than a
  // blank square.
  avatar->sprite = engine::Sprite::Load("Avatars/png/" + entry.logo);
  avatar->SetEnabled(avatar->sprite != nullptr);
  // Names and values come from other players' records: they are fitted to their columns.
  auto* name = ChildComponent<engine::Text>(row, kNameChild);
  name->text = FitName(entry.name, Ems(*row.GetChild(kNameChild), *name));
  auto* value = ChildComponent<engine::Text>(row, kValueChild);
  value->text = std::to_string(entry.value);
  value->fontSize = FitNumberSize(value->text.size(), Width(*row.GetChild(kValueChild)), templateSize);
  const engine::Vector3 at = table.Position();
  row.SetPosition({0, at.y + 0.5f * table.localScale.y - 0.2f - 0.1f * static_cast<float>(i), 0});
}

// The places [first, last) in view and a screen's worth on each side, with the table scrolled
// as it is now. Without a scroll view around it the table shows every place.
std::pair<size_t, size_t> PlacesToShow(GameObject& table) {
  const size_t count = window.entries.size();
  GameObject* holder = table.Parent();
  auto* scroll = holder ? holder->GetComponent<engine::ScrollRect>() : nullptr;
  auto* view = holder ? holder->GetComponent<engine::RectTransform>() : nullptr;
  if (!scroll || !view) return {0, count};
  const float viewHeight = std::max(0.0f, view->rect().height);
  const float contentHeight = TableRect(table).rect().height;
  const float scrolled = (1 - scroll->normalizedPosition().y) * std::max(0.0f, contentHeight - viewHeight);
  const double screen = std::ceil(viewHeight / kRowGrowth);
  const double first = std::floor(scrolled / kRowGrowth) - screen;
  const double last = std::ceil((scrolled + viewHeight) / kRowGrowth) + screen;
  auto clamp = [count](double place) { return static_cast<size_t>(std::clamp(place, 0.0, static_cast<double>(count))); };
  return {clamp(first), clamp(last)};
}

// A row of that place's template: one kept from a place that left the window, else a new copy.
GameObjectPtr RowFor(GameObject& table, size_t place) {
  std::vector<GameObjectPtr>& kept = window.spare[TemplateOf(place)];
  if (kept.empty()) return engine::Instantiate(RowTemplate(place), &table);
  GameObjectPtr row = std::move(kept.back());
  kept.pop_back();
  if (!row->activeSelf()) row->SetActive(true);
  return row;
}

// "Your result" gets the player's place beside its value when the player is among the best
// (the board may hold more places than the top when it holds every player), at a size that fits
// its column; a plain value has the label's own size again.
void ShowOwnPlace(GameObject& table) {
  GameObject* panel = &table;
  GameObject* label = nullptr;
  while (panel && !(label = panel->FindChild("Bottom/RecordValue"))) panel = panel->Parent();
  auto* text = label ? label->GetComponent<engine::Text>() : nullptr;
  if (!text) return;
  // The size the scene gives the label, before any fitting.
  static std::map<int, float> designed;
  const float size = designed.emplace(label->GetInstanceID(), text->fontSize).first->second;
  const size_t place = FireBaseIntegration::OwnPlace();
  // The value as the board shows it in the player's row.
  if (place != 0 && place <= FireBaseIntegration::kTopPlayers && place <= window.entries.size())
    text->text = std::to_string(window.entries[place - 1].value) + "  \u00b7  #" + std::to_string(place);
  text->fontSize = FitNumberSize(text->text.size(), Width(*label), size);
}

}  // namespace

void ButtonCreator::RemoveRatingPanels() {
  GameObject& table = Table();
  engine::RectTransform& rect = TableRect(table);
  for (int i = table.ChildCount() - 1; i >= 0; --i) {
    GameObject* row = table.GetChild(i);
    // A row removed earlier in this frame is still a child until the frame ends.
    if (row->IsDestroyed()) continue;
    row->SetActive(false);
    engine::Destroy(row);
  }
  // The table shrinks by what it grew, once: a second removal in the same frame finds nothing
  // left to shrink.
  rect.offsetMin.y += kRowGrowth * static_cast<float>(window.grown);
  window = {};
}

void ButtonCreator::GetRatingPanels(const std::string& type) {
  // The first showing of a category starts the listener of its top.
  FireBaseIntegration::ListenToRankings(type);
  std::vector<RatingEntry>& users = FireBaseIntegration::GetSortedUsers(type);
  GameObject& table = Table();
  engine::RectTransform& rect = TableRect(table);
  // Every template the ranking needs is checked before the table changes.
  for (size_t place = 1; place <= std::min<size_t>(users.size(), 4); ++place) RowTemplate(place);
  table.SetPosition({0, 0, 0});
  window = {};
  // The rows outlive this call; the shared ranking is refilled by the next one anyway, so its
  // entries are taken rather than copied (a copy of a long board would double its memory).
  window.entries.swap(users);
  window.grown = window.entries.size();
  rect.offsetMin.y -= kRowGrowth * static_cast<float>(window.grown);
  ratingShown = {type, window.grown};
  // The origin is the middle of the screen; a new ranking is read from its first place.
  if (auto* scroll = table.Parent() ? table.Parent()->GetComponent<engine::ScrollRect>() : nullptr) {
    scroll->velocity = {};
    scroll->SetNormalizedPosition({0, 1});
  }
  ShowRatingRowsInView();
  ShowOwnPlace(table);
}

void ButtonCreator::ShowRatingRowsInView() {
  if (!engine::Exists(ratingTable)) return;
  GameObject& table = *ratingTable;
  const auto [first, last] = PlacesToShow(table);
  if (first == window.first && last == window.last && window.rows.size() == last - first) return;
  for (auto it = window.rows.begin(); it != window.rows.end();) {
    if (it->first >= first && it->first < last) {
      ++it;
      continue;
    }
    window.spare[TemplateOf(it->first + 1)].push_back(std::move(it->second));
    it = window.rows.erase(it);
  }
  for (size_t i = first; i < last; ++i) {
    if (window.rows.count(i)) continue;
    GameObjectPtr row = RowFor(table, i + 1);
    Fill(table, *row, i, window.entries[i]);
    window.rows.emplace(i, std::move(row));
  }
  // Rows no place needs now wait, hidden, for the window to move.
  for (auto& [kind, kept] : window.spare)
    for (const GameObjectPtr& row : kept)
      if (row->activeSelf()) row->SetActive(false);
  window.first = first;
  window.last = last;
}
