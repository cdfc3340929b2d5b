#pragma once
// SDL_image and SDL_ttf, loaded on a thread of their own as the program starts rather than with
// the program: with the image formats and the text shaping they bring they take milliseconds to
// map and link, which the main thread spends meanwhile on the scene. A returning player's first
// frame needs neither (PicturePack).
#include <SDL_image.h>
#include <SDL_ttf.h>

namespace engine {

struct ImageLibrary {
  decltype(&::IMG_Linked_Version) Linked_Version;
  decltype(&::IMG_LoadSizedSVG_RW) LoadSizedSVG_RW;
  decltype(&::IMG_Load_RW) Load_RW;
  decltype(&::IMG_SavePNG) SavePNG;
};

struct FontLibrary {
  decltype(&::TTF_Linked_Version) Linked_Version;
  decltype(&::TTF_Init) Init;
  decltype(&::TTF_Quit) Quit;
  decltype(&::TTF_OpenFontRW) OpenFontRW;
  decltype(&::TTF_CloseFont) CloseFont;
  decltype(&::TTF_SetFontSize) SetFontSize;
  decltype(&::TTF_FontHeight) FontHeight;
  decltype(&::TTF_SetFontWrappedAlign) SetFontWrappedAlign;
  decltype(&::TTF_RenderUTF8_Blended_Wrapped) RenderUTF8_Blended_Wrapped;
};

// Starts loading both on a thread of their own; once a process, and only where threads can be
// started (otherwise each loads when first asked for).
void StartLoadingPictureLibraries();

// Each waits for its library (loading it now if nothing has begun to); false, told once in the
// log, when it cannot be loaded. Its functions are then those of Images() or Fonts().
bool LoadImageLibrary();
const ImageLibrary& Images();
bool LoadFontLibrary();
const FontLibrary& Fonts();

}  // namespace engine
