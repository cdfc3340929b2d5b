// What an SDL program costs at rest, for tools/idle-cpu to set the game beside:
//   bare-idle wait      the game's window, drawn once, then waiting for events
//   bare-idle present   the same window cleared and presented 60 times a second
// Both draw with SDL's software renderer, as the game does where GL draws on the processor
// (Xvfb). They run until they are sent SIGTERM or their window is closed.
#include <cstdio>
#include <string>

#include <SDL.h>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "wait" && mode != "present") {
    std::fprintf(stderr, "usage: bare-idle wait|present\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "bare-idle: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("Ball Game", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "bare-idle: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  for (bool quit = false; !quit;) {
    const Uint64 start = SDL_GetPerformanceCounter();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    SDL_Event e;
    if (mode == "wait") {
      if (SDL_WaitEvent(&e) && e.type == SDL_QUIT) quit = true;
    } else {
      while (SDL_PollEvent(&e))
        if (e.type == SDL_QUIT) quit = true;
      const double spent = static_cast<double>(SDL_GetPerformanceCounter() - start) / SDL_GetPerformanceFrequency();
      if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
