#include "platform/services/Clipboard.h"

#include <SDL.h>

namespace engine::Clipboard {
namespace {
std::string own;

bool DesktopClipboard() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
}  // namespace

void SetText(const std::string& utf8) {
  own = utf8;
  if (DesktopClipboard()) SDL_SetClipboardText(utf8.c_str());
}

std::string GetText() {
  if (!DesktopClipboard()) return own;
  char* text = SDL_GetClipboardText();
  std::string result = text ? text : "";
  SDL_free(text);
  return result;
}

}  // namespace engine::Clipboard
