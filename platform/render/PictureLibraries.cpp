#include "platform/render/PictureLibraries.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/LoadedLibrary.h"

namespace engine {
namespace {

ImageLibrary images{};
FontLibrary fonts{};

}  // namespace

bool LoadImageLibrary() {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [] {
    LoadedLibrary lib("libSDL2_image-2.0.so.0", "SDL_image", "pictures are not drawn");
    bool all = lib.Loaded();
    all &= lib.Bind(images.Linked_Version, "IMG_Linked_Version");
    all &= lib.Bind(images.LoadSizedSVG_RW, "IMG_LoadSizedSVG_RW");
    all &= lib.Bind(images.Load_RW, "IMG_Load_RW");
    all &= lib.Bind(images.SavePNG, "IMG_SavePNG");
    loaded = all;
  });
  return loaded;
}

bool LoadFontLibrary() {
  static std::once_flag once;
  static bool loaded = false;
  std::call_once(once, [] {
    LoadedLibrary lib("libSDL2_ttf-2.0.so.0", "SDL_ttf", "text is not drawn");
    bool all = lib.Loaded();
    all &= lib.Bind(fonts.Linked_Version, "TTF_Linked_Version");
    all &= lib.Bind(fonts.Init, "TTF_Init");
    all &= lib.Bind(fonts.Quit, "TTF_Quit");
    all &= lib.Bind(fonts.OpenFontRW, "TTF_OpenFontRW");
    all &= lib.Bind(fonts.CloseFont, "TTF_CloseFont");
    all &= lib.Bind(fonts.SetFontSize, "TTF_SetFontSize");
    all &= lib.Bind(fonts.FontHeight, "TTF_FontHeight");
    all &= lib.Bind(fonts.SetFontWrappedAlign, "TTF_SetFontWrappedAlign");
    all &= lib.Bind(fonts.RenderUTF8_Blended_Wrapped, "TTF_RenderUTF8_Blended_Wrapped");
    loaded = all;
  });
  return loaded;
}

const ImageLibrary& Images() { return images; }
const FontLibrary& Fonts() { return fonts; }

void StartLoadingPictureLibraries() {
  // Joined as the program ends: a process that ends while a library's loading is half done
  // crashes in it.
  struct Loader {
    std::thread thread;
    ~Loader() {
      if (thread.joinable()) thread.join();
    }
  };
  static Loader loader;
  static std::once_flag once;
  std::call_once(once, [] {
    try {
      loader.thread = std::thread([] {
        LoadImageLibrary();
        LoadFontLibrary();
      });
    } catch (const std::system_error&) {
    }
  });
}

}  // namespace engine
