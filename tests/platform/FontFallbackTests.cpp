// Text when a shipped font is missing or broken: drawn with the other shipped font, else with a
// system font found through fontconfig, told in one log line.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/Log.h"
#include "platform/render/Renderer.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/Resources.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/HeadlessEngine.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempContentRoot.h"

namespace {

namespace fs = std::filesystem;
using engine::Log;

const fs::path kShippedFonts = fs::path(CONTENT_DIR) / "Fonts";

int WarningsContaining(const std::string& fragment) {
  int n = 0;
  for (const auto& e : Log::Entries())
    if (e.level != Log::Level::Info && e.text.find(fragment) != std::string::npos) ++n;
  return n;
}

class FontFallback : public HeadlessEngineTest {
 protected:
  FontFallback() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    camera->GetComponent<engine::Camera>()->backgroundColor = {0, 0, 0, 1};
    auto label = engine::GameObject::Create("Label");
    auto* text = label->AddComponent<engine::TextMesh>();
    text->text = "88";
    text->color = {1, 1, 1, 1};
    text->characterSize = 1.5f;
    text->bold = false;  // the regular font, the one taken away
  }

  // The lit pixels of a frame drawn twice (a second frame must not log again).
  int LitPixels() {
    const std::string file = folder / "frame.png";
    EXPECT_TRUE(engine::DrawSceneToPng(engine.GetScene(), file, 180, 320));
    EXPECT_TRUE(engine::DrawSceneToPng(engine.GetScene(), file, 180, 320));
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (!loaded) return -1;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    int lit = 0;
    for (int i = 0; i < rgba->w * rgba->h; ++i)
      if (static_cast<const Uint8*>(rgba->pixels)[i * 4] > 200) ++lit;
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(loaded);
    return lit;
  }

  engine_test::TempFolder folder;
  engine_test::TempContentRoot content;
};

TEST_F(FontFallback, ABrokenRegularFontDrawsWithTheBoldOne) {
  content.Write("Fonts/DejaVuSans.ttf", "not a font");
  fs::copy_file(kShippedFonts / "DejaVuSans-Bold.ttf", content / "Fonts/DejaVuSans-Bold.ttf");
  EXPECT_GT(LitPixels(), 20);
  EXPECT_EQ(WarningsContaining("Fonts/DejaVuSans.ttf cannot be opened; its text is drawn with Fonts/DejaVuSans-Bold.ttf"), 1);
  EXPECT_EQ(WarningsContaining("font"), 1) << "told once";
}

TEST_F(FontFallback, NoShippedFontDrawsWithASystemFont) {
  // A system of one font, in a folder of the test's own, so the match is known.
  const std::string fonts = folder / "system-fonts";
  fs::create_directories(fonts);
  fs::copy_file(kShippedFonts / "DejaVuSans.ttf", fonts + "/SystemSans.ttf");
  const std::string config = folder / "fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?><fontconfig><dir>" << fonts << "</dir><cachedir>" << folder / "cache"
                        << "</cachedir></fontconfig>";
  engine_test::ScopedEnv fontconfig("FONTCONFIG_FILE", config);
  EXPECT_GT(LitPixels(), 20);
  EXPECT_EQ(WarningsContaining("Fonts/DejaVuSans.ttf is missing, and so is Fonts/DejaVuSans-Bold.ttf; its text is "
                               "drawn with the system font " + fonts + "/SystemSans.ttf"),
            1);
  EXPECT_EQ(WarningsContaining("font"), 1) << "told once";
}

}  // namespace
