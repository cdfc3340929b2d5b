// The game: the engine on the SDL platform, running the main scene until the window closes.
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/app/Engine.h"
#include "platform/app/SdlBackend.h"
#include "platform/scene/Resources.h"

int main() {
  const auto scene = engine::Resources::Root() / "Scenes" / "Main.json";
  std::unique_ptr<engine::Engine> game;
  try {
    game = std::make_unique<engine::Engine>(std::make_unique<engine::SdlBackend>());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ballgame: %s\n", e.what());
    return 1;
  }
  try {
    game->LoadScene(scene);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ballgame: the scene cannot be loaded.\n  %s\n", e.what());
    return 1;
  }
  return game->Run();
}
