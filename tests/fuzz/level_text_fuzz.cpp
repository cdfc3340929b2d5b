// Level texts as a player or a modder may leave them. Whatever the text, a load either puts
// on the board exactly the blocks of the game's block map and the items of its item list, or
// refuses the level: then nothing of it is on the board and the three-star score is as it was.
// Whether a text loads, and how many blocks and items it gives, is read here from the format's
// rules on their own, in one pass over the characters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "board/Game.h"
#include "board/GameBlock.h"
#include "gameplay/TouchScript.h"
#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/scene/Scene.h"
#include "progress/Settings.h"

namespace {

using namespace engine;

// One engine for every input: building it costs far more than a load.
struct Board {
  Engine engine{std::make_unique<HeadlessBackend>(1080, 1920)};
  GameObjectPtr holder;
  std::shared_ptr<Game> game;
  Board() {
    Log::SetEcho(false);
    auto camera = GameObject::Create("Main Camera");
    camera->tag = "MainCamera";
    camera->localPosition = {0, 0, -10};
    camera->AddComponent<Camera>()->orthographicSize = 5;
    auto area = GameObject::Create("GameArea");
    holder = GameObject::Create("Blocks", area.get());
    auto background = GameObject::Create("Background");
    Settings::SetTouchScript(background->AddComponent<TouchScript>());
    game = std::make_shared<Game>(GameTypes::Main, 3, "s2;t2", false);
    if (!game->LoadLevelFromFile(';')) Fail("", "the starting level does not load");
    Clear();
  }
  void Clear() {
    for (const auto& child : std::vector<GameObjectPtr>(holder->Children())) Scene::Current()->DestroyImmediate(child);
    // Lets the scene drop what left it, as between two games.
    engine.Frame(1.0f / 60.0f);
    Log::Clear();
  }
  [[noreturn]] static void Fail(std::string_view text, const std::string& what) {
    std::fprintf(stderr, "level text contract broken: %s\n--- text (%zu bytes) ---\n%.*s\n---\n", what.c_str(),
                 text.size(), static_cast<int>(text.size()), text.data());
    std::abort();
  }
};

struct Expected {
  bool loads = true;
  size_t blocks = 0;
  size_t items = 0;
};

// A cell holds something when one of t T h d b s l | is in it and "null" is not; its first
// character is its kind: a block, an item, a digit (builds nothing) or anything else (refused).
Expected Model(std::string_view text) {
  Expected out;
  size_t cellStart = 0;
  bool letter = false;
  auto endCell = [&](size_t end) {
    const std::string_view cell = text.substr(cellStart, end - cellStart);
    if (letter && cell.find("null") == std::string_view::npos) {
      const char kind = cell.front();
      if (std::string_view("stTh").find(kind) != std::string_view::npos)
        ++out.blocks;
      else if (std::string_view("bdl").find(kind) != std::string_view::npos)
        ++out.items;
      else if (kind < '0' || kind > '9')
        out.loads = false;
    }
    cellStart = end + 1;
    letter = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == ';')
      endCell(i);
    else if (std::string_view("tThdbsl|").find(c) != std::string_view::npos)
      letter = true;
  }
  endCell(text.size());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Level files are a few hundred bytes; a huge one only measures the factory.
  if (size > 64 * 1024) return -1;
  static Board board;
  const std::string text(reinterpret_cast<const char*>(data), size);
  Game& game = *board.game;
  const int32_t before = game.MaxPoint();
  game.SetLevelText(text);
  const Expected expected = Model(text);
  const bool loaded = game.LoadLevelFromFile(';');

  std::set<GameObject*> onBoard;
  for (const auto& child : board.holder->Children())
    if (Exists(child)) onBoard.insert(child.get());
  if (loaded != expected.loads)
    Board::Fail(text, loaded ? "a text with a cell of no kind loads" : "a good text is refused");
  if (!game.Blocks() || !game.Items()) Board::Fail(text, "the game has no collections after a load");
  if (loaded) {
    std::set<GameObject*> filed;
    for (const auto& block : game.Blocks()->Values()) {
      if (!Exists(block) || block->Parent() != board.holder.get()) Board::Fail(text, "a block is not on the board");
      if (!block->GetComponent<GameBlock>()) Board::Fail(text, block->name + " is filed as a block but is none");
      filed.insert(block.get());
    }
    for (const auto& item : *game.Items()) {
      if (!Exists(item) || item->Parent() != board.holder.get()) Board::Fail(text, "an item is not on the board");
      if (item->GetComponent<GameBlock>()) Board::Fail(text, item->name + " is filed as an item but is a block");
      filed.insert(item.get());
    }
    if (filed.size() != game.Blocks()->Values().size() + game.Items()->size())
      Board::Fail(text, "an object is filed twice");
    if (static_cast<size_t>(game.Blocks()->Count()) != expected.blocks)
      Board::Fail(text, "blocks: " + std::to_string(game.Blocks()->Count()) + ", expected " +
                            std::to_string(expected.blocks));
    if (game.Items()->size() != expected.items)
      Board::Fail(text, "items: " + std::to_string(game.Items()->size()) + ", expected " +
                            std::to_string(expected.items));
    if (onBoard != filed) Board::Fail(text, "the board holds objects the game does not know of");
    if (Log::HasErrors()) Board::Fail(text, "a level that loads logged an error");
  } else {
    if (!onBoard.empty()) Board::Fail(text, "a refused level left objects on the board");
    if (!game.Blocks()->Empty() || !game.Items()->empty()) Board::Fail(text, "a refused level left the game objects");
    if (game.MaxPoint() != before) Board::Fail(text, "a refused level changed the three-star score");
    if (!Log::Contains("cannot be loaded", Log::Level::Error)) Board::Fail(text, "a refused level was not reported");
  }
  board.Clear();
  return 0;
}
