// The least a program can do to show its first frame: start SDL, open the game's window with its
// renderer, clear it and present it once. tools/cold-start measures the game against it.
// Prints the same line as the game under BALLGAME_EXIT_AFTER_FIRST_FRAME=1.
#include <cstdio>

#include <SDL.h>

#include "platform/core/StartupClock.h"

int main() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "bare-window: %s\n", SDL_GetError());
    return 1;
  }
  // The game's window and renderer, made the way platform/app/SdlBackend makes them.
  SDL_Window* window = SDL_CreateWindow("Ball Game", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
  if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    std::fprintf(stderr, "bare-window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  std::printf("first frame %.2f ms after process start\n", engine::StartupClock::MillisecondsSinceStart());
  std::fflush(stdout);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
