#include "platform/render/Renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include <SDL.h>

#include "platform/render/FontChoice.h"
#include "platform/core/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/DrawList.h"
#include "platform/render/ForeseenPictures.h"
#include "platform/render/LineRenderer.h"
#include "platform/render/PictureLibraries.h"
#include "platform/render/PicturePack.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/SteadyCopies.h"
#include "platform/render/TextMesh.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiLayout.h"

namespace engine {
namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

SDL_Color Bytes(Color c) { return {Color::ToByte(c.r), Color::ToByte(c.g), Color::ToByte(c.b), Color::ToByte(c.a)}; }

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// SVG raster widths: steps of 2^(1/4) from 8 up, so a drawn size is never more than ~19% smaller
// than its raster.
int PictureStep(float pixels) {
  // For 100 pixels the steps run 64, 76.1, 90.5, 107.6, which gives a raster 108 wide. Above 4096
  // the raster stops growing and is stretched when drawn.
  float step = 8;
  while (step < pixels && step < 4096) step *= 1.18920712f;
  return static_cast<int>(std::ceil(std::min(step, 4096.0f)));
}

// Text taller than this is left undrawn: no line that size can be read on a screen, and the font
// cannot be opened at the sizes that scales from scene data can reach.
constexpr float kMaxFontPixels = 2048;

// Font pixel sizes: exact up to 40, then steps of a twelfth of an octave, so animated text does
// not make a texture per frame.
int FontStep(float pixels) {
  if (pixels <= 40) return std::max(1, static_cast<int>(std::lround(pixels)));
  // A request for 52 gives 4.54 steps, rounded to 5, and so a 53 pixel font. Callers scale the
  // texture by 52/53 to get the exact size back.
  float k = std::round(std::log2(pixels / 40.0f) * 12.0f);
  return static_cast<int>(std::lround(40.0f * std::exp2(k / 12.0f)));
}

// "SDL_image 2.6.3": a library and the version it runs at, a part of the key of what it makes.
std::string Versioned(const char* library, const SDL_version& v) {
  return std::string(library) + " " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
         std::to_string(v.patch);
}

// Rasterises an SVG's text at `width` pixels wide; any thread.
SDL_Surface* RasteriseSvgText(const std::string& svg, int width) {
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* s = rw && LoadImageLibrary() ? Images().LoadSizedSVG_RW(rw, width, 0) : nullptr;
  if (rw) SDL_RWclose(rw);
  return s;
}

// Runs work(0) … work(n - 1) on up to four threads at once (this one among them, once it has run
// `first`), taking them in that order; on this thread alone when no other can be started.
void OnAFewThreads(size_t n, const std::function<void(size_t)>& work, const std::function<void()>& first) {
  std::atomic<size_t> next{0};
  const auto run = [&] {
    for (size_t i; (i = next++) < n;) work(i);
  };
  std::vector<std::thread> helpers;
  const size_t threads = std::min<size_t>({n, 4, std::max(1u, std::thread::hardware_concurrency())});
  try {
    while (helpers.size() + 1 < threads) helpers.emplace_back(run);
  } catch (const std::system_error&) {
  }
  first();
  run();
  for (std::thread& helper : helpers) helper.join();
}

SDL_FRect Flip(const Rect& r, const SDL_Rect& vp) {
  // Surface rectangles count from the bottom left; SDL's from the top left.
  return {vp.x + r.x, vp.y + vp.h - r.y - r.height, r.width, r.height};
}

// An attribute of the <svg> tag as a number of pixels ("128" or "128px"); nothing for any other
// unit, a percentage or no such attribute.
std::optional<float> SvgPixels(const std::string& tag, const char* name) {
  const std::string key = std::string(" ") + name + "=\"";
  const size_t at = tag.find(key);
  if (at == std::string::npos) return std::nullopt;
  const char* start = tag.c_str() + at + key.size();
  char* end = nullptr;
  const float value = std::strtof(start, &end);
  if (end == start || !(value > 0) || !std::isfinite(value)) return std::nullopt;
  const std::string unit(end, std::strcspn(end, "\""));
  if (!unit.empty() && unit != "px") return std::nullopt;
  return value;
}

// The size an SVG declares in pixels; nothing when it is not declared in pixels.
std::optional<SDL_FPoint> SvgSize(const std::string& svg) {
  const size_t open = svg.find("<svg");
  const size_t close = open == std::string::npos ? open : svg.find('>', open);
  if (close == std::string::npos) return std::nullopt;
  const std::string tag = svg.substr(open, close - open);
  const auto w = SvgPixels(tag, "width"), h = SvgPixels(tag, "height");
  if (!w || !h) return std::nullopt;
  return SDL_FPoint{*w, *h};
}

// The raster IMG_LoadSizedSVG_RW makes of an SVG of that declared size at `width` pixels wide,
// by the same float steps, so that it is known before the picture is rasterised.
SDL_Point SvgRaster(SDL_FPoint size, int width) {
  const float scale = static_cast<float>(width) / size.x;
  return {static_cast<int>(std::ceil(size.x * scale)), static_cast<int>(std::ceil(size.y * scale))};
}

struct Picture {
  // Null while an SVG of known size waits to be rasterised: only once a frame shows it.
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;
  size_t bytes = 0;
  unsigned long long used = 0;
  // What a waiting picture is made from (as of the frame it was last laid out in), and the width
  // it is rasterised at.
  const Sprite* source = nullptr;
  int step = 0;
};

// Holds everything that changes the rendered pixels. Colour is left out because the texts are
// rendered white and tinted when drawn, so one texture serves all colours.
struct TextKey {
  std::string text;
  int pixels;
  bool bold;
  int wrap;
  int align;
  auto operator<=>(const TextKey&) const = default;
};

}  // namespace

struct Renderer::Impl {
  SDL_Renderer* r;
  unsigned long long frame = 0;
  Counters counters;
  std::optional<bool> ttf;  // whether text can be drawn, once first asked

  std::map<std::pair<std::string, int>, Picture> pictures;
  size_t pictureBytes = 0;
  std::map<std::string, std::string> svgText;
  std::map<std::string, std::optional<SDL_FPoint>> svgSize;
  std::map<std::string, float> svgAspect;
  std::set<std::string> failed;
  // The calls of the frame being laid out that wait for their picture to be rasterised, and the
  // texts not made yet: each stands in its clip rectangle until it is known to be seen.
  std::vector<std::pair<size_t, Picture*>> awaiting;
  struct WaitingText {
    size_t call;
    std::string text;
    int pixels;
    bool bold;
    int wrap;
    TextAnchor align;
    float scale;
    SDL_FRect box;
  };
  std::vector<WaitingText> awaitingTexts;
  int offViewTexts = 0;  // made in the frame being laid out, of those that cannot show yet
  static constexpr int kOffViewTextsPerFrame = 2;

  std::map<TextKey, Picture> texts;
  // One open font per face, set to each size as it is asked for: opening a face costs a
  // millisecond, changing its size next to nothing.
  TTF_Font* faces[2] = {nullptr, nullptr};
  std::string faceData[2];  // the files the faces read from, kept while they are open
  bool faceFailed[2] = {false, false};
  int faceSize[2] = {0, 0};
  float lineRatio = 0;  // line height per font pixel

  SDL_Texture* spark = nullptr;
  SDL_Texture* disc = nullptr;

  SDL_Rect vp{};
  SDL_Rect clip{};
  // The frame being laid out, and the last one drawn.
  DrawList building, shown;
  bool shownValid = false;
  // What a run of frames begins with alike (the backdrop, a board between hits), drawn once to
  // a texture of the target's size: a frame that begins with those calls starts from a copy.
  SDL_Texture* layer = nullptr;
  int layerW = 0, layerH = 0;
  DrawList layerCalls;
  bool layerValid = false;
  bool layers = true;
  const DrawList::StandIns* standIns = nullptr;  // for the frame being drawn
  size_t lastAlike = 0;  // the calls the last frame drawn shared with the one before it
  // The clip, the backdrop's fill and at least one picture.
  static constexpr size_t kLayerLeastCalls = 3;
  SDL_Color tint{255, 255, 255, 255};
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;

  Uint32 pixelFormat;
  PicturePack pack;
  // Until the first frame is shown: the pack's name of each texture made from a raster it keeps,
  // so that the first frame can be known again at the next start.
  std::map<SDL_Texture*, uint64_t> packedTextures;
  bool firstShown = false;
  std::string rasteriser;  // what makes SVG rasters, a part of each one's key in the pack
  std::optional<std::string> textMaker[2];  // the same for texts of each face; empty: not packed

  // Steady pictures scaled and tinted once, on software renderers.
  std::unique_ptr<SteadyCopies> copies;
  bool useCopies = true;

  // SVGs about to come into view, rasterised meanwhile; those of the frame being laid out are
  // started once its own pictures are made, so as not to slow them.
  ForeseenPictures foreseen;
  std::vector<std::pair<ForeseenPictures::Key, const std::string*>> toForesee;

  Impl(SDL_Renderer* target, Uint32 format, std::string pictureCache)
      : r(target), pixelFormat(format), pack(std::move(pictureCache)) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE))
      copies = std::make_unique<SteadyCopies>(r, pixelFormat);
    spark = MakeRound(64, true);
    disc = MakeRound(128, false);
    if (spark) packedTextures[spark] = PicturePack::Key("spark 64");
    if (disc) packedTextures[disc] = PicturePack::Key("disc 128");
  }

  ~Impl() {
    copies.reset();
    for (auto& [k, p] : pictures)
      if (p.texture) SDL_DestroyTexture(p.texture);
    for (auto& [k, p] : texts) SDL_DestroyTexture(p.texture);
    for (TTF_Font* f : faces)
      if (f) Fonts().CloseFont(f);
    if (layer) SDL_DestroyTexture(layer);
    if (spark) SDL_DestroyTexture(spark);
    if (disc) SDL_DestroyTexture(disc);
    if (ttf.value_or(false)) Fonts().Quit();
  }

  void Packed(SDL_Texture* texture, uint64_t key) {
    if (!firstShown && texture && key) packedTextures[texture] = key;
  }

  SDL_Texture* FromSurface(SDL_Surface* s) {
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    if (t) {
      // Alpha blending is the resting state of each texture made here. Code that changes the mode
      // has to put it back.
      SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    return t;
  }

  // A white round texture: a soft spark (alpha falls off to the rim) or an anti-aliased disc.
  SDL_Texture* MakeRound(int size, bool soft) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto* px = static_cast<Uint32*>(s->pixels);
    const float c = size / 2.0f;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Measured from the pixel's centre, hence the half, so the shape is symmetric in the
        // square.
        float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
        // Halfway to the rim the spark's alpha is 0.5 to the power 1.6, about 0.33. The disc is
        // opaque up to one pixel from the rim and fades to 0 across that pixel.
        float a = soft ? std::pow(std::max(0.0f, 1.0f - d / c), 1.6f) : std::clamp(c - d, 0.0f, 1.0f);
        // The pitch is in bytes, and a pixel takes four of them.
        px[y * (s->pitch / 4) + x] = SDL_MapRGBA(s->format, 255, 255, 255, Color::ToByte(a));
      }
    SDL_Texture* t = FromSurface(s);
    SDL_FreeSurface(s);
    return t;
  }

  // ---------------------------------------------------------------- pictures

  const std::string* SvgSource(const std::string& file) {
    auto it = svgText.find(file);
    if (it != svgText.end()) return &it->second;
    auto text = Resources::ReadFile(file);
    if (!text) return nullptr;
    // Pointers to map values survive later insertions, so the returned source stays valid as the
    // cache grows.
    return &(svgText[file] = std::move(*text));
  }

  uint64_t SvgKey(const std::string& svg, int width) {
    if (rasteriser.empty()) {
      const SDL_version* v = LoadImageLibrary() ? Images().Linked_Version() : nullptr;
      rasteriser = v ? Versioned("SDL_image", *v) : "none";
    }
    return PicturePack::Key(rasteriser + " " + std::to_string(width) + "\n" + svg);
  }

  // With its key in the pack to `packed`, when given.
  SDL_Surface* RasteriseSvg(const Sprite& sprite, int width, uint64_t* packed = nullptr) {
    const std::string* src = sprite.Data() ? sprite.Data() : SvgSource(sprite.file().string());
    if (!src) return nullptr;
    const uint64_t key = SvgKey(*src, width);
    if (packed) *packed = key;
    SDL_Surface* s = pack.Find(key);
    if (s) ++counters.fromPack;
    else s = RasteriseSvgText(*src, width);
    pack.Keep(key, s);
    return s;
  }

  Picture* Fail(const std::string& file, const std::string& why = SDL_GetError()) {
    failed.insert(file);
    Log::Error("Picture " + file + " cannot be drawn: " + why);
    return nullptr;
  }

  // The size an SVG declares, read once.
  std::optional<SDL_FPoint> DeclaredSize(const Sprite& sprite, const std::string& file) {
    auto it = svgSize.find(file);
    if (it == svgSize.end()) {
      const std::string* src = sprite.Data() ? sprite.Data() : SvgSource(file);
      it = svgSize.emplace(file, src ? SvgSize(*src) : std::nullopt).first;
    }
    return it->second;
  }

  // An SVG's width over its height, or nothing when it cannot be drawn. One that declares no size
  // is rasterised once to be measured, unless `measure` is false.
  std::optional<float> SvgAspect(const Sprite& sprite, const std::string& file, bool measure) {
    auto aspect = svgAspect.find(file);
    if (aspect != svgAspect.end()) return aspect->second;
    if (const auto declared = DeclaredSize(sprite, file)) {
      // The aspect of its raster at 64 pixels wide, as it has always been measured.
      const SDL_Point probe = SvgRaster(*declared, 64);
      if (probe.y > 0) return svgAspect[file] = static_cast<float>(probe.x) / probe.y;
    }
    if (!measure) return std::nullopt;
    SDL_Surface* probe = RasteriseSvg(sprite, 64);
    if (!probe || probe->h <= 0) {
      if (probe) SDL_FreeSurface(probe);
      return std::nullopt;
    }
    const float measured = svgAspect[file] = static_cast<float>(probe->w) / probe->h;
    SDL_FreeSurface(probe);
    return measured;
  }

  // The picture of a sprite to be drawn at about (w, h) pixels; null when it cannot be loaded. An
  // SVG of declared size is not rasterised here: its texture is made once a frame shows it.
  Picture* PictureFor(const Sprite& sprite, float w, float h) {
    const std::string file = sprite.file().string();
    if (failed.count(file)) return nullptr;
    int step = 0;
    std::optional<SDL_FPoint> declared;
    if (sprite.IsVector()) {
      declared = DeclaredSize(sprite, file);
      const std::optional<float> aspect = SvgAspect(sprite, file, true);
      if (!aspect) return Fail(file);
      step = PictureStep(std::max(std::fabs(w), std::fabs(h) * *aspect));
    }
    auto key = std::make_pair(file, step);
    auto it = pictures.find(key);
    if (it == pictures.end() && declared) {
      const SDL_Point size = SvgRaster(*declared, step);
      it = pictures.emplace(key, Picture{nullptr, size.x, size.y, 0, 0, nullptr, step}).first;
    }
    if (it == pictures.end()) {
      uint64_t packed = 0;
      SDL_Surface* s = sprite.IsVector() ? RasteriseSvg(sprite, step, &packed)
                       : !LoadImageLibrary() ? nullptr
                       : sprite.Data()   ? Images().Load_RW(SDL_RWFromConstMem(sprite.Data()->data(),
                                                                          static_cast<int>(sprite.Data()->size())),
                                                       1)
                                         : Images().Load_RW(SDL_RWFromFile(file.c_str(), "rb"), 1);
      if (!s) return Fail(file);
      Picture p{FromSurface(s), s->w, s->h, static_cast<size_t>(s->w) * s->h * 4, 0, nullptr, step};
      Packed(p.texture, packed);
      SDL_FreeSurface(s);
      if (!p.texture) return Fail(file);
      ++counters.pictureBuilds;
      pictureBytes += p.bytes;
      it = pictures.emplace(key, p).first;
    }
    it->second.used = frame;
    if (!it->second.texture) it->second.source = &sprite;
    return &it->second;
  }

  // An SVG picture drawn at w x h (fitted to it keeping its aspect, when `fit`) that lies just out
  // of view is rasterised meanwhile, so that it is made by the time it scrolls in.
  void Foresee(const Sprite& sprite, float w, float h, bool fit) {
    if (!firstShown || !sprite.IsVector()) return;
    const std::string file = sprite.file().string();
    if (failed.count(file)) return;
    const std::optional<float> aspect = SvgAspect(sprite, file, false);
    if (!aspect) return;
    w = std::fabs(w);
    h = std::fabs(h);
    if (fit) {
      w = std::min(w, h * *aspect);
      h = w / *aspect;
    }
    ForeseenPictures::Key key{file, PictureStep(std::max(w, h * *aspect))};
    if (auto it = pictures.find(key); it != pictures.end() && it->second.texture) return;
    if (const std::string* svg = sprite.Data() ? sprite.Data() : SvgSource(file))
      toForesee.emplace_back(std::move(key), svg);
  }

  // A foreseen picture made: kept as if it had been made when seen.
  void Adopt(const ForeseenPictures::Key& key, SDL_Surface* s) {
    if (!s) return;  // made again when seen, and its fault told then
    auto it = pictures.find(key);
    SDL_Texture* texture = it != pictures.end() && it->second.texture ? nullptr : FromSurface(s);
    if (texture) {
      Picture& p = pictures[key];
      p = Picture{texture, s->w, s->h, static_cast<size_t>(s->w) * s->h * 4, frame, nullptr, key.second};
      ++counters.pictureBuilds;
      ++counters.foreseen;
      pictureBytes += p.bytes;
    }
    SDL_FreeSurface(s);
  }

  // Rasterises waiting pictures, the largest first, a few at once: the first frame brings dozens,
  // and waits then for the largest rather than for all in turn. False when one fails, or comes
  // out another size than the frame was laid out for (the frame is then laid out again).
  bool Rasterise(std::vector<Picture*> waiting, const std::function<void()>& meanwhile) {
    std::sort(waiting.begin(), waiting.end(), [](const Picture* a, const Picture* b) {
      return static_cast<long long>(a->width) * a->height > static_cast<long long>(b->width) * b->height;
    });
    struct Raster {
      const std::string* svg = nullptr;
      uint64_t key = 0;
      SDL_Surface* surface = nullptr;  // from the pack when kept there
      std::string error;
    };
    std::vector<Raster> rasters(waiting.size());
    for (size_t i = 0; i < waiting.size(); ++i) {
      const Sprite& sprite = *waiting[i]->source;
      Raster& r = rasters[i];
      r.svg = sprite.Data() ? sprite.Data() : SvgSource(sprite.file().string());
      if (!r.svg) continue;
      r.key = SvgKey(*r.svg, waiting[i]->step);
      if (auto made = foreseen.Take({sprite.file().string(), waiting[i]->step}); made && *made) {
        r.surface = *made;
        ++counters.foreseen;
        continue;
      }
      r.surface = pack.Find(r.key);
      if (r.surface) ++counters.fromPack;
    }
    // Threads only for what the pack lacks: while another thread loads a library, starting one
    // waits for it.
    std::vector<size_t> missing;
    for (size_t i = 0; i < rasters.size(); ++i)
      if (!rasters[i].surface) missing.push_back(i);
    OnAFewThreads(missing.size(), [&](size_t m) {
      const size_t i = missing[m];
      Raster& r = rasters[i];
      r.surface = r.svg ? RasteriseSvgText(*r.svg, waiting[i]->step) : nullptr;
      if (!r.surface) r.error = r.svg ? SDL_GetError() : "the file cannot be read";
    }, meanwhile);
    bool asLaidOut = true;
    for (size_t i = 0; i < waiting.size(); ++i) {
      Picture& p = *waiting[i];
      SDL_Surface* s = rasters[i].surface;
      pack.Keep(rasters[i].key, s);
      if (s) p.texture = FromSurface(s);
      if (p.texture) Packed(p.texture, rasters[i].key);
      asLaidOut = asLaidOut && s && p.texture && s->w == p.width && s->h == p.height;
      if (!s || !p.texture) {
        Fail(p.source->file().string(), s ? SDL_GetError() : rasters[i].error);
      } else {
        p.width = s->w;
        p.height = s->h;
        p.bytes = static_cast<size_t>(s->w) * s->h * 4;
        ++counters.pictureBuilds;
        pictureBytes += p.bytes;
      }
      if (s) SDL_FreeSurface(s);
    }
    return asLaidOut;
  }

  // ---------------------------------------------------------------- text

  // A face read from memory: read from its file, the glyphs of one frame's texts cost thousands
  // of seeks and reads.
  static TTF_Font* OpenFace(const std::string& data, int pixels) {
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    return rw ? Fonts().OpenFontRW(rw, 1, pixels) : nullptr;
  }

  TTF_Font* Font(int pixels, bool bold) {
    if (!ttf) {
      ttf = LoadFontLibrary() && Fonts().Init() == 0;
      if (!*ttf && LoadFontLibrary()) Log::Error(std::string("Text drawing is off: ") + SDL_GetError());
    }
    if (!*ttf || faceFailed[bold]) return nullptr;
    TTF_Font*& face = faces[bold];
    if (!face) {
      std::string& data = faceData[bold];
      const std::string file = ChooseUiFont(bold, [&data](const std::string& candidate) {
        auto read = Resources::ReadFile(candidate);
        TTF_Font* font = read ? OpenFace(*read, 16) : nullptr;
        if (font) Fonts().CloseFont(font);
        if (font) data = std::move(*read);
        return font != nullptr;
      });
      // The choice is made once a process; a later renderer reads the chosen file itself.
      if (!file.empty() && data.empty()) data = Resources::ReadFile(file).value_or("");
      face = file.empty() || data.empty() ? nullptr : OpenFace(data, pixels);
      if (!face) {
        // Told once by ChooseUiFont; a font that opened there but not here is told here.
        if (!file.empty()) Log::Error("The UI font " + file + " cannot be opened: " + SDL_GetError());
        faceFailed[bold] = true;
        return nullptr;
      }
    }
    if (faceSize[bold] != pixels && Fonts().SetFontSize(face, pixels) != 0) {
      Log::Error("The UI font cannot be set to " + std::to_string(pixels) + " px: " + SDL_GetError());
      faceSize[bold] = 0;
      return nullptr;
    }
    faceSize[bold] = pixels;
    return face;
  }

  // What a text's raster is made from besides its own fields: the library and the shipped face.
  const std::string& TextMaker(bool bold) {
    if (!textMaker[bold]) {
      const std::string face = ShippedUiFontIdentity(bold);
      const SDL_version* v = LoadFontLibrary() ? Fonts().Linked_Version() : nullptr;
      textMaker[bold] = face.empty() || !v ? "" : Versioned("SDL_ttf", *v) + " " + face;
    }
    return *textMaker[bold];
  }

  float LineRatio() {
    if (lineRatio == 0) {
      TTF_Font* f = Font(64, false);
      lineRatio = f ? Fonts().FontHeight(f) / 64.0f : 1.17f;
    }
    return lineRatio;
  }

  // A white texture of the text, wrapped at `wrap` pixels (0: only at line breaks).
  Picture* TextFor(const std::string& text, int pixels, bool bold, int wrap, HAlign align) {
    if (text.empty()) return nullptr;
    TextKey key{text, pixels, bold, wrap, static_cast<int>(align)};
    auto it = texts.find(key);
    if (it == texts.end()) {
      const std::string& maker = TextMaker(bold);
      const uint64_t packed = maker.empty() ? 0 : PicturePack::Key(maker + " " + std::to_string(pixels) + " " +
                                                                  std::to_string(wrap) + " " +
                                                                  std::to_string(key.align) + "\n" + text);
      SDL_Surface* s = packed ? pack.Find(packed) : nullptr;
      if (s) ++counters.fromPack;
      if (!s) {
        TTF_Font* f = Font(pixels, bold);
        if (!f) return nullptr;
        Fonts().SetFontWrappedAlign(f, align == HAlign::Left     ? TTF_WRAPPED_ALIGN_LEFT
                                   : align == HAlign::Center ? TTF_WRAPPED_ALIGN_CENTER
                                                             : TTF_WRAPPED_ALIGN_RIGHT);
        s = Fonts().RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                               static_cast<Uint32>(std::max(0, wrap)));
      }
      if (!s) return nullptr;
      if (packed) pack.Keep(packed, s);
      Picture p{FromSurface(s), s->w, s->h, 0, 0, nullptr, 0};
      Packed(p.texture, packed);
      SDL_FreeSurface(s);
      if (!p.texture) return nullptr;
      ++counters.textBuilds;
      it = texts.emplace(std::move(key), p).first;
    }
    it->second.used = frame;
    return &it->second;
  }

  // A cached texture goes, and the copies made of it. The last frame drawn, or the layer, can no
  // longer be trusted if it named the texture (a new one may be given its address).
  void Destroy(SDL_Texture* texture) {
    packedTextures.erase(texture);
    if (shownValid && shown.Names(texture)) shownValid = false;
    if (layerValid && layerCalls.Names(texture)) layerValid = false;
    if (copies) copies->Forget(texture);
    SDL_DestroyTexture(texture);
  }

  void Evict() {
    // A text left out of a few frames in a row (a scrolled list's row filled anew, a closed
    // panel) is most likely not drawn again soon: its texture goes at once, not only when the
    // cache is full.
    for (auto it = texts.begin(); it != texts.end();) {
      if (frame - it->second.used > kTextIdleFrames) {
        Destroy(it->second.texture);
        it = texts.erase(it);
      } else {
        ++it;
      }
    }
    if (texts.size() > kTextCacheLimit) {
      std::vector<std::pair<unsigned long long, TextKey>> order;
      for (auto& [k, p] : texts)
        if (p.used != frame) order.push_back({p.used, k});
      std::sort(order.begin(), order.end());
      for (size_t i = 0; i < order.size() && texts.size() > kTextCacheLimit * 3 / 4; ++i) {
        auto it = texts.find(order[i].second);
        Destroy(it->second.texture);
        texts.erase(it);
      }
    }
    if (pictureBytes > kPictureBytesLimit) {
      std::vector<std::pair<unsigned long long, std::pair<std::string, int>>> order;
      for (auto& [k, p] : pictures)
        if (p.used != frame) order.push_back({p.used, k});
      std::sort(order.begin(), order.end());
      for (size_t i = 0; i < order.size() && pictureBytes > kPictureBytesLimit * 3 / 4; ++i) {
        auto it = pictures.find(order[i].second);
        pictureBytes -= it->second.bytes;
        if (it->second.texture) Destroy(it->second.texture);
        pictures.erase(it);
      }
    }
  }

  // ---------------------------------------------------------------- primitives

  // The colour of the textures copied next.
  void Tint(SDL_Texture*, Color c) { tint = Bytes(c); }

  void SetClip(const SDL_Rect& c) {
    if (c.x == clip.x && c.y == clip.y && c.w == clip.w && c.h == clip.h) return;
    clip = c;
    building.Clip(&clip);
  }

  // A filled quad of (w, h) pixels centred at (cx, cy), turned by `angle` degrees clockwise.
  // SDL's software renderer (screenshots, tests, machines without a GPU) draws a scaled or turned
  // picture through a temporary surface of its drawn size: a picture that scene data scales far
  // past the view would need gigabytes, so it is left out. Nothing that size can be seen whole.
  bool Drawable(const SDL_FRect& dst) const {
    const float limit = 4.0f * static_cast<float>(std::max(vp.w, vp.h));
    return std::fabs(dst.w) <= limit && std::fabs(dst.h) <= limit && std::isfinite(dst.x) && std::isfinite(dst.y);
  }
  void Copy(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect& dst) {
    if (Drawable(dst)) building.Copy(texture, tint, blend, src, dst);
  }
  void CopyEx(SDL_Texture* texture, const SDL_FRect& dst, double angle, const SDL_FPoint* center,
              SDL_RendererFlip flip) {
    // An upright picture is a plain copy: SDL's software renderer scales a turned one through a
    // temporary surface, several times slower.
    if (angle == 0 && flip == SDL_FLIP_NONE) return Copy(texture, nullptr, dst);
    if (Drawable(dst)) building.CopyEx(texture, tint, blend, dst, angle, center, flip);
  }
  // A picture's call; one whose picture waits is noted, to be given its texture once the frame
  // is laid out, unless something later covers it.
  void Copy(Picture& p, const SDL_Rect* src, const SDL_FRect& dst) {
    const size_t call = building.Size();
    Copy(p.texture, src, dst);
    Await(p, call);
  }
  void CopyEx(Picture& p, const SDL_FRect& dst, double angle, const SDL_FPoint* center, SDL_RendererFlip flip) {
    const size_t call = building.Size();
    CopyEx(p.texture, dst, angle, center, flip);
    Await(p, call);
  }
  void Await(Picture& p, size_t call) {
    if (!p.texture && building.Size() > call) awaiting.emplace_back(call, &p);
  }

  void Quad(float cx, float cy, float w, float h, float angle, Color color) {
    if (color.a <= 0) return;
    if (angle == 0) return Fill({cx - w / 2, cy - h / 2, w, h}, color);
    SDL_Color c = Bytes(color);
    float cs = std::cos(angle * kDegrees), sn = std::sin(angle * kDegrees);
    const float corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
      float x = corners[i][0], y = corners[i][1];
      v[i].position = {cx + x * cs - y * sn, cy + x * sn + y * cs};
      v[i].color = c;
      v[i].tex_coord = {0, 0};
    }
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    building.Geometry(v, 4, idx, 6);
  }

  void Fill(const SDL_FRect& rc, Color color) {
    if (color.a <= 0 || rc.w <= 0 || rc.h <= 0) return;
    // An opaque colour paints the same either way; unblended, it is a plain fill.
    const SDL_Color c = Bytes(color);
    building.Fill(rc, c, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  }

  // A bar with round ends, for sliders.
  void Pill(const SDL_FRect& rc, Color color) {
    if (rc.w <= 0 || rc.h <= 0 || color.a <= 0) return;
    // The discs take the shorter side as their diameter. A bar of 100 by 20 gets discs at 0 and 80
    // and a fill from 10 to 90, between the disc centres. A bar no wider than it is high is a
    // single disc.
    float d = std::min(rc.h, rc.w);
    if (!disc) return Fill(rc, color);
    Tint(disc, color);
    SDL_FRect left{rc.x, rc.y + (rc.h - d) / 2, d, d}, right{rc.x + rc.w - d, rc.y + (rc.h - d) / 2, d, d};
    Copy(disc, nullptr, left);
    if (rc.w > d) {
      Copy(disc, nullptr, right);
      Fill({rc.x + d / 2, rc.y + (rc.h - d) / 2, rc.w - d, d}, color);
    }
  }

  void DrawPicture(const SpritePtr& sprite, const SDL_FRect& dst, Color color, float angle, SDL_RendererFlip flip,
                   const SDL_FPoint* center = nullptr) {
    Picture* p = sprite ? PictureFor(*sprite, dst.w, dst.h) : nullptr;
    if (!p) {
      Quad(dst.x + dst.w / 2, dst.y + dst.h / 2, dst.w, dst.h, angle, color);
      return;
    }
    if (color.a <= 0) return;
    Tint(p->texture, color);
    CopyEx(*p, dst, angle, center, flip);
  }

  // Whether a text can reach from `box` into the clip however it is aligned, a character being at
  // most `fontPixels` wide and a line at most twice that tall.
  bool MayShow(const std::string& text, float fontPixels, const SDL_FRect& box) const {
    const float dx = fontPixels * static_cast<float>(text.size());
    const float dy = 2 * fontPixels * static_cast<float>(1 + std::count(text.begin(), text.end(), '\n'));
    return box.x - dx < clip.x + clip.w && box.x + box.w + dx > clip.x && box.y - dy < clip.y + clip.h &&
           box.y + box.h + dy > clip.y;
  }

  // Text inside a box (SDL pixels), placed by its alignment.
  void TextBox(const std::string& text, float fontPixels, bool bold, TextAnchor align, bool wrap,
               const SDL_FRect& box, Color color) {
    if (text.empty() || !(fontPixels >= 1 && fontPixels <= kMaxFontPixels) || color.a <= 0) return;
    int step = FontStep(fontPixels);
    float k = fontPixels / step;
    int wrapPx = wrap ? std::max(1, static_cast<int>(box.w / k)) : 0;
    Tint(nullptr, color);
    if (!texts.count(TextKey{text, step, bold, wrapPx, static_cast<int>(align.horizontal)})) {
      // Texts that cannot show yet (a list's rows beyond its view) are made a few a frame, so
      // that a list opened or a row filled anew does not make them all in one frame.
      if (!wrap && !MayShow(text, fontPixels, box) && offViewTexts++ >= kOffViewTextsPerFrame) return;
      const size_t call = building.Size();
      Copy(nullptr, nullptr, {static_cast<float>(clip.x), static_cast<float>(clip.y), static_cast<float>(clip.w), static_cast<float>(clip.h)});
      if (building.Size() > call) awaitingTexts.push_back({call, text, step, bold, wrapPx, align, k, box});
      return;
    }
    PlaceText(building.Size(), text, step, bold, wrapPx, align, k, box);
  }

  // Puts a text's call at `call` (the next one, or one that waited for it) where its alignment
  // places it in the box; false when it cannot be made or drawn.
  bool PlaceText(size_t call, const std::string& text, int step, bool bold, int wrapPx, TextAnchor align, float k,
                 const SDL_FRect& box) {
    Picture* p = TextFor(text, step, bold, wrapPx, align.horizontal);
    if (!p) return false;
    float w = p->width * k, h = p->height * k;
    float x = align.horizontal == HAlign::Left ? box.x : align.horizontal == HAlign::Center ? box.x + (box.w - w) / 2 : box.x + box.w - w;
    float y = align.vertical == VAlign::Top ? box.y : align.vertical == VAlign::Middle ? box.y + (box.h - h) / 2 : box.y + box.h - h;
    SDL_FRect dst{x, y, w, h};
    if (call < building.Size()) {
      if (!Drawable(dst)) return false;
      building.SetCopy(call, p->texture, dst);
    } else {
      Copy(p->texture, nullptr, dst);
    }
    return true;
  }

  // ---------------------------------------------------------------- world

  struct View {
    Vector2 eye;
    float ppu = 1;  // pixels per world unit
    SDL_FPoint ToScreen(Vector3 w) const {
      // The eye sits at the viewport's centre and y is subtracted because SDL counts downwards. At
      // 60 pixels per unit in an 800 by 600 viewport, a point one unit right of and above the eye
      // lands at (460, 240).
      return {vpx + vpw / 2 + (w.x - eye.x) * ppu, vpy + vph / 2 - (w.y - eye.y) * ppu};
    }
    float vpx = 0, vpy = 0, vpw = 0, vph = 0;
  };

  bool OffScreen(SDL_FPoint c, float radius) const {
    // Treats the drawing as a circle, so the test holds at any rotation.
    return c.x + radius < vp.x || c.y + radius < vp.y || c.x - radius > vp.x + vp.w || c.y - radius > vp.y + vp.h;
  }

  void DrawSprite(const View& v, const SpriteRenderer& s) {
    const GameObject* o = s.gameObject();
    Vector3 scale = o->LossyScale();
    float w = s.size.x * std::fabs(scale.x) * v.ppu, h = s.size.y * std::fabs(scale.y) * v.ppu;
    if (w < 0.01f || h < 0.01f) return;
    SDL_FPoint c = v.ToScreen(o->Position());
    // Half the diagonal is at most half of w + h, so three quarters covers the sprite at every
    // angle.
    if (OffScreen(c, (w + h) * 0.75f)) return;
    int flip = SDL_FLIP_NONE;
    // A negative scale mirrors the sprite, and together with flipX the two cancel out. The size
    // above uses the absolute scale, so the mirroring has to be passed on here.
    if (s.flipX != (scale.x < 0)) flip |= SDL_FLIP_HORIZONTAL;
    if (s.flipY != (scale.y < 0)) flip |= SDL_FLIP_VERTICAL;
    // The angle is negated because SDL turns clockwise for positive values.
    DrawPicture(s.sprite, {c.x - w / 2, c.y - h / 2, w, h}, s.color, -o->Rotation(), static_cast<SDL_RendererFlip>(flip));
  }

  void DrawTextMesh(const View& v, const TextMesh& t) {
    if (t.text.empty()) return;
    const GameObject* o = t.gameObject();
    float line = t.characterSize * std::fabs(o->LossyScale().y) * v.ppu;
    // characterSize sets the height of a line, not of the font: with a ratio of 1.17, a line of
    // 58.5 pixels needs a 50 pixel font.
    float fontPixels = line / LineRatio();
    if (!(fontPixels >= 1 && fontPixels <= kMaxFontPixels)) return;
    int step = FontStep(fontPixels);
    float k = fontPixels / step;
    Picture* p = TextFor(t.text, step, t.bold, 0, t.anchor.horizontal);
    if (!p) return;
    float w = p->width * k, h = p->height * k;
    SDL_FPoint at = v.ToScreen(o->Position());
    // The anchor can be a corner, so the radius has to reach across the whole text; w + h is never
    // less than the diagonal.
    if (OffScreen(at, w + h)) return;
    float ax = t.anchor.horizontal == HAlign::Left ? 0 : t.anchor.horizontal == HAlign::Center ? w / 2 : w;
    float ay = t.anchor.vertical == VAlign::Top ? 0 : t.anchor.vertical == VAlign::Middle ? h / 2 : h;
    SDL_FRect dst{at.x - ax, at.y - ay, w, h};
    // Relative to dst, so the text turns about the object's position whatever its anchor.
    SDL_FPoint pivot{ax, ay};
    Tint(p->texture, t.color);
    CopyEx(p->texture, dst, -o->Rotation(), &pivot, SDL_FLIP_NONE);
  }

  void DrawLine(const View& v, const LineRenderer& line) {
    auto points = line.Points();
    if (points.size() < 2) return;
    std::vector<float> along(points.size(), 0);
    for (size_t i = 1; i < points.size(); ++i) along[i] = along[i - 1] + (points[i] - points[i - 1]).Magnitude();
    float total = along.back();
    if (total <= 0) return;
    std::vector<SDL_Vertex> verts;
    std::vector<int> idx;
    auto mix = [](Color a, Color b, float t) {
      return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    };
    if (line.dotSpacing > 0) {
      DrawDots(v, line, points, along, mix);
      return;
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      SDL_FPoint a = v.ToScreen(points[i]), b = v.ToScreen(points[i + 1]);
      float dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
      if (len < 1e-3f) continue;
      float nx = -dy / len, ny = dx / len;
      float t0 = along[i] / total, t1 = along[i + 1] / total;
      float w0 = (line.startWidth + (line.endWidth - line.startWidth) * t0) * v.ppu / 2;
      float w1 = (line.startWidth + (line.endWidth - line.startWidth) * t1) * v.ppu / 2;
      SDL_Color c0 = Bytes(mix(line.startColor, line.endColor, t0)), c1 = Bytes(mix(line.startColor, line.endColor, t1));
      int base = static_cast<int>(verts.size());
      verts.push_back({{a.x + nx * w0, a.y + ny * w0}, c0, {0, 0}});
      verts.push_back({{a.x - nx * w0, a.y - ny * w0}, c0, {0, 0}});
      verts.push_back({{b.x - nx * w1, b.y - ny * w1}, c1, {0, 0}});
      verts.push_back({{b.x + nx * w1, b.y + ny * w1}, c1, {0, 0}});
      for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
    }
    if (!verts.empty())
      building.Geometry(verts.data(), static_cast<int>(verts.size()), idx.data(), static_cast<int>(idx.size()));
  }

  // One dot every dotSpacing along the line, the first half a spacing from its start.
  template <class Mix>
  void DrawDots(const View& v, const LineRenderer& line, const std::vector<Vector3>& points,
                const std::vector<float>& along, Mix mix) {
    const float total = along.back();
    // A line of a million dots is a mistake in its numbers, not a picture.
    if (total / line.dotSpacing > 4096) return;
    std::vector<SDL_Vertex> verts;
    std::vector<int> idx;
    constexpr int kSides = 12;
    size_t seg = 0;
    for (float s = line.dotSpacing / 2; s <= total; s += line.dotSpacing) {
      while (seg + 2 < points.size() && along[seg + 1] < s) ++seg;
      const float span = along[seg + 1] - along[seg];
      const float k = span > 0 ? (s - along[seg]) / span : 0;
      const Vector3 p = points[seg] + (points[seg + 1] - points[seg]) * k;
      const float t = s / total;
      const float size = (line.startWidth + (line.endWidth - line.startWidth) * t) * v.ppu;
      if (size < 0.5f) continue;
      const SDL_FPoint c = v.ToScreen(p);
      if (OffScreen(c, size)) continue;
      const Color color = mix(line.startColor, line.endColor, t);
      if (Picture* pic = line.dotSprite ? PictureFor(*line.dotSprite, size, size) : nullptr) {
        Tint(pic->texture, color);
        CopyEx(*pic, {c.x - size / 2, c.y - size / 2, size, size}, 0, nullptr, SDL_FLIP_NONE);
        continue;
      }
      const SDL_Color bytes = Bytes(color);
      const int centre = static_cast<int>(verts.size());
      verts.push_back({c, bytes, {0, 0}});
      for (int i = 0; i < kSides; ++i) {
        const float a = 6.2831853f * i / kSides;
        verts.push_back({{c.x + std::cos(a) * size / 2, c.y + std::sin(a) * size / 2}, bytes, {0, 0}});
        for (int j : {centre, centre + 1 + i, centre + 1 + (i + 1) % kSides}) idx.push_back(j);
      }
    }
    if (!verts.empty())
      building.Geometry(verts.data(), static_cast<int>(verts.size()), idx.data(), static_cast<int>(idx.size()));
  }

  void DrawParticles(const View& v, const ParticleSystem& ps) {
    const SDL_BlendMode additive = ps.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    for (const auto& p : ps.Particles()) {
      float size = ps.SizeOf(p) * v.ppu;
      if (size < 0.5f) continue;
      SDL_FPoint c = v.ToScreen(p.position);
      if (OffScreen(c, size)) continue;
      SDL_FRect dst{c.x - size / 2, c.y - size / 2, size, size};
      Color color = ps.ColorOf(p);
      if (color.a <= 0) continue;
      Picture* pic = ps.sprite ? PictureFor(*ps.sprite, size, size) : nullptr;
      if (!pic && !spark) continue;
      Tint(spark, color);
      blend = additive;
      if (pic) CopyEx(*pic, dst, -p.rotation, nullptr, SDL_FLIP_NONE);
      else CopyEx(spark, dst, 0, nullptr, SDL_FLIP_NONE);
      blend = SDL_BLENDMODE_BLEND;
    }
  }

  // ---------------------------------------------------------------- UI

  SDL_Rect ClipOf(const Rect& c) const {
    SDL_FRect f = Flip(c, vp);
    // Rounds outwards so that partly covered pixels are kept: an extent from 10.4 to 20.2 becomes
    // 10 to 21.
    SDL_Rect out{static_cast<int>(std::floor(f.x)), static_cast<int>(std::floor(f.y)),
                 static_cast<int>(std::ceil(f.x + f.w)) - static_cast<int>(std::floor(f.x)),
                 static_cast<int>(std::ceil(f.y + f.h)) - static_cast<int>(std::floor(f.y))};
    SDL_Rect inside;
    // No overlap gives an empty rectangle, which DrawCanvas() takes as a reason to skip the node.
    if (!SDL_IntersectRect(&out, &vp, &inside)) inside = {vp.x, vp.y, 0, 0};
    return inside;
  }

  void DrawCanvas(const UiCanvasLayout& canvas) {
    for (const UiNode& n : canvas.nodes) {
      GameObject* o = n.object;
      SDL_Rect c = ClipOf(n.clip);
      if (c.w <= 0 || c.h <= 0) continue;
      SetClip(c);
      SDL_FRect box = Flip(n.screen, vp);

      auto* button = o->GetComponent<Button>();
      Color tint = button && button->enabled() ? button->Tint() : Color{1, 1, 1, 1};
      // A picture wholly outside its clip (a list's row scrolled away) is neither drawn nor made.
      const float turnedReach = o->Rotation() != 0 ? std::hypot(box.w, box.h) / 2 : 0;
      const float reachX = std::max(std::fabs(box.w) / 2, turnedReach), reachY = std::max(std::fabs(box.h) / 2, turnedReach);
      const float midX = box.x + box.w / 2, midY = box.y + box.h / 2;
      const bool pictureInView = midX + reachX > c.x && midX - reachX < c.x + c.w && midY + reachY > c.y && midY - reachY < c.y + c.h;
      // Within a clip's size of it: about to scroll in.
      const bool pictureNear = midX + reachX > c.x - c.w && midX - reachX < c.x + 2 * c.w && midY + reachY > c.y - c.h &&
                               midY - reachY < c.y + 2 * c.h;

      auto* img = o->GetComponent<Image>();
      if (img && img->enabled() && img->sprite && img->color.a > 0 && !pictureInView && pictureNear)
        Foresee(*img->sprite, box.w, box.h, img->preserveAspect);
      if (img && img->enabled() && pictureInView) {
        SDL_FRect dst = box;
        if (img->preserveAspect && img->sprite) {
          if (Picture* p = PictureFor(*img->sprite, box.w, box.h); p && p->height > 0) {
            float aspect = static_cast<float>(p->width) / p->height;
            float w = std::min(box.w, box.h * aspect), h = w / aspect;
            dst = {box.x + (box.w - w) / 2, box.y + (box.h - h) / 2, w, h};
          }
        }
        SDL_FPoint pivot{dst.w / 2, dst.h / 2};
        DrawPicture(img->sprite, dst, Multiply(img->color, tint), -o->Rotation(), SDL_FLIP_NONE, &pivot);
      }
      if (auto* raw = o->GetComponent<RawImage>(); raw && raw->enabled() && pictureInView) {
        Color color = Multiply(raw->color, tint);
        Picture* p = raw->texture ? PictureFor(*raw->texture, box.w / std::max(0.01f, raw->uvRect.width),
                                               box.h / std::max(0.01f, raw->uvRect.height))
                                  : nullptr;
        if (!p) {
          Fill(box, color);
        } else if (color.a > 0) {
          const Rect& uv = raw->uvRect;
          SDL_Rect src{static_cast<int>(uv.x * p->width), static_cast<int>((1 - uv.y - uv.height) * p->height),
                       static_cast<int>(uv.width * p->width), static_cast<int>(uv.height * p->height)};
          Tint(p->texture, color);
          Copy(*p, &src, box);
        }
      }
      if (auto* slider = o->GetComponent<Slider>(); slider && slider->enabled()) {
        float t = slider->normalizedValue();
        float barH = box.h * 0.42f;
        SDL_FRect track{box.x, box.y + (box.h - barH) / 2, box.w, barH};
        Color dim = slider->interactable ? Color{1, 1, 1, 1} : Color{1, 1, 1, 0.5f};
        Pill(track, Multiply(slider->backgroundColor, dim));
        if (t > 0) Pill({track.x, track.y, std::max(barH, track.w * t), barH}, Multiply(slider->fillColor, dim));
        if (slider->showHandle && disc) {
          float d = box.h * 0.9f;
          SDL_FRect knob{box.x + box.w * t - d / 2, box.y + (box.h - d) / 2, d, d};
          SDL_FRect shade{knob.x, knob.y + d * 0.06f, d, d};
          Tint(disc, {0, 0, 0, 0.25f * dim.a});
          Copy(disc, nullptr, shade);
          Tint(disc, Multiply(slider->handleColor, dim));
          Copy(disc, nullptr, knob);
        }
      }
      if (auto* field = o->GetComponent<InputField>(); field && field->enabled() && !field->Label()) {
        float pad = field->padding * n.scale;
        SDL_FRect inner{box.x + pad, box.y, std::max(0.0f, box.w - 2 * pad), box.h};
        TextBox(field->DisplayText(), field->fontSize * n.scale, false, field->alignment, false, inner,
                field->ShowsPlaceholder() ? field->placeholderColor : field->textColor);
      }
      if (auto* text = o->GetComponent<Text>(); text && text->enabled())
        TextBox(text->text, text->fontSize * n.scale, text->bold, text->alignment, text->wrap, box, text->color);
    }
    SetClip(vp);
  }

  // ---------------------------------------------------------------- the frame

  // Lays the frame out in `building`; whether it differs from the last frame drawn.
  bool Prepare(Scene& scene, SDL_Rect viewport) {
    ++frame;
    foreseen.TakeFinished([this](const ForeseenPictures::Key& key, SDL_Surface* s) { Adopt(key, s); });
    toForesee.clear();
    // A picture that cannot be made, or comes out another size than foreseen, takes another
    // layout (which no longer waits for it).
    for (int pass = 0; pass < 3 && !LayOut(scene, viewport); ++pass) {
    }
    for (const auto& [key, svg] : toForesee)
      if (auto it = pictures.find(key); it == pictures.end() || !it->second.texture) foreseen.Start(key, *svg, RasteriseSvgText);
    Evict();
    return !(shownValid && building == shown);
  }

  // Whether every picture shown was made as the frame was laid out for it.
  bool LayOut(Scene& scene, SDL_Rect viewport) {
    building.Clear();
    awaiting.clear();
    awaitingTexts.clear();
    offViewTexts = 0;
    vp = viewport;
    clip = {0, 0, -1, -1};
    SetClip(vp);
    Camera* cam = Camera::main();
    if (cam && cam->gameObject()->GetScene() != &scene) cam = nullptr;
    Color bg = cam ? cam->backgroundColor : Color{0.06f, 0.07f, 0.12f, 1};
    SDL_Color b = Bytes(bg);
    b.a = 255;
    building.Fill({static_cast<float>(vp.x), static_cast<float>(vp.y), static_cast<float>(vp.w), static_cast<float>(vp.h)}, b,
                  SDL_BLENDMODE_NONE);

    const auto layout = UiLayout::Current(scene, vp.w, vp.h);
    const auto& ui = *layout;

    View view;
    view.vpx = static_cast<float>(vp.x);
    view.vpy = static_cast<float>(vp.y);
    view.vpw = static_cast<float>(vp.w);
    view.vph = static_cast<float>(vp.h);
    if (cam) {
      view.eye = cam->gameObject()->Position().XY();
      view.ppu = vp.h / (2 * std::max(0.001f, cam->orthographicSize));
    }

    struct Item {
      int order, index;
      std::function<void()> draw;
    };
    std::vector<Item> items;
    int index = 0;
    std::function<void(GameObject*)> walk = [&](GameObject* o) {
      if (!o->activeSelf() || o->IsDestroyed()) return;
      int mine = index++;
      if (cam)
        for (const auto& comp : o->Components()) {
          Component* c = comp.get();
          if (!c->enabled()) continue;
          if (auto* s = dynamic_cast<SpriteRenderer*>(c)) items.push_back({s->sortingOrder, mine, [&, s] { DrawSprite(view, *s); }});
          else if (auto* t = dynamic_cast<TextMesh*>(c)) items.push_back({t->sortingOrder, mine, [&, t] { DrawTextMesh(view, *t); }});
          else if (auto* l = dynamic_cast<LineRenderer*>(c)) items.push_back({l->sortingOrder, mine, [&, l] { DrawLine(view, *l); }});
          else if (auto* p = dynamic_cast<ParticleSystem*>(c)) items.push_back({p->sortingOrder, mine, [&, p] { DrawParticles(view, *p); }});
        }
      for (const auto& child : o->Children()) walk(child.get());
    };
    for (const auto& root : scene.Roots()) walk(root.get());
    for (const auto& c : ui)
      if (!c.canvas->overlay) items.push_back({c.canvas->sortingOrder, c.hierarchyIndex, [&, layout = &c] { DrawCanvas(*layout); }});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      return a.order != b.order ? a.order < b.order : a.index < b.index;
    });
    for (auto& item : items) item.draw();
    for (const auto& c : ui)
      if (c.canvas->overlay) DrawCanvas(c);

    building.Clip(nullptr);
    return KeepUncovered();
  }

  // Leaves out the calls that later ones paint over, then makes the pictures the rest wait for:
  // what lies under an opaque panel is never rasterised.
  bool KeepUncovered() {
    building.FindCovered();
    std::vector<Picture*> waiting;
    for (const auto& [call, picture] : awaiting)
      if (!building.Covered(call) && std::find(waiting.begin(), waiting.end(), picture) == waiting.end())
        waiting.push_back(picture);
    // The texts seen are made here while the pictures are rasterised on other threads.
    const auto makeTexts = [&] {
      for (const WaitingText& t : awaitingTexts)
        if (!building.Covered(t.call) && !PlaceText(t.call, t.text, t.pixels, t.bold, t.wrap, t.align, t.scale, t.box))
          building.Hide(t.call);
      awaitingTexts.clear();
    };
    bool asLaidOut = true;
    if (waiting.empty()) makeTexts();
    else asLaidOut = Rasterise(std::move(waiting), makeTexts);
    for (const auto& [call, picture] : awaiting)
      if (!building.Covered(call)) building.SetTexture(call, picture->texture);
    awaiting.clear();
    building.DropCovered();
    return asLaidOut;
  }

  // Draws the first `count` calls of this frame into the layer.
  bool MakeLayer(size_t count) {
    layerValid = false;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(r, &w, &h) != 0) return false;
    if (!layer || w != layerW || h != layerH) {
      if (layer) SDL_DestroyTexture(layer);
      layer = SDL_CreateTexture(r, pixelFormat, SDL_TEXTUREACCESS_TARGET, w, h);
      if (!layer) return false;
      SDL_SetTextureScaleMode(layer, SDL_ScaleModeNearest);
      SDL_SetTextureBlendMode(layer, SDL_BLENDMODE_NONE);
      layerW = w;
      layerH = h;
    }
    if (SDL_SetRenderTarget(r, layer) != 0) return false;
    building.ReplayTo(r, count, standIns);
    SDL_SetRenderTarget(r, nullptr);
    layerCalls = building.Prefix(count);
    return layerValid = true;
  }

  // The first frame: the picture of the last start's when it is the same drawing (the same calls
  // on the same rasters, by the same renderer, at the same size and format), the same pixels at
  // the cost of one copy; otherwise drawn, and its picture kept for the next start.
  void DrawFirstFrame() {
    if (!pack.Keeping()) return building.Replay(r);
    const uint64_t calls = building.Fingerprint([this](SDL_Texture* t) {
      auto it = packedTextures.find(t);
      return it == packedTextures.end() ? 0 : it->second;
    });
    SDL_RendererInfo info{};
    if (calls == 0 || SDL_GetRendererInfo(r, &info) != 0 || SDL_BYTESPERPIXEL(pixelFormat) != 4) return building.Replay(r);
    const uint64_t key = PicturePack::Key("frame " + std::string(info.name) + " " + std::to_string(pixelFormat) + " " +
                                          std::to_string(vp.x) + " " + std::to_string(vp.y) + " " + std::to_string(vp.w) +
                                          " " + std::to_string(vp.h) + " " + std::to_string(calls));
    if (SDL_Surface* kept = pack.Find(key)) {
      SDL_Texture* picture = SDL_CreateTextureFromSurface(r, kept);
      pack.Keep(key, kept);
      SDL_FreeSurface(kept);
      if (picture) {
        SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_NONE);
        SDL_RenderSetClipRect(r, nullptr);
        SDL_RenderCopy(r, picture, nullptr, &vp);
        SDL_DestroyTexture(picture);  // which draws the copy first
        ++counters.fromPack;
        return;
      }
    }
    building.Replay(r);
    if (SDL_Surface* drawn = SDL_CreateRGBSurfaceWithFormat(0, vp.w, vp.h, 32, pixelFormat)) {
      if (SDL_RenderReadPixels(r, &vp, pixelFormat, drawn->pixels, drawn->pitch) == 0) pack.Keep(key, drawn);
      SDL_FreeSurface(drawn);
    }
  }

  void DrawPrepared() {
    // The first frame is drawn as it is kept for the next start, from no copies.
    standIns = copies && useCopies && firstShown ? &copies->Prepare(building) : nullptr;
    const size_t alike = shownValid ? building.CommonPrefix(shown) : 0;
    // What the last three frames drawn share. The first frame of a new face (a list's rows just
    // arrived) shares much with the one before only by chance, and that frame is the one a
    // player waits for: a layer costs a drawing of its own, so it waits for a third frame.
    const size_t lasting = std::min(alike, lastAlike);
    lastAlike = alike;
    bool fromLayer = layers && layerValid && building.CommonPrefix(layerCalls) == layerCalls.Size();
    // A layer is made of what lasts, when that is more than the layer in hand covers by a good
    // margin.
    if (layers && lasting >= kLayerLeastCalls && (!fromLayer || lasting >= 2 * layerCalls.Size() + kLayerLeastCalls))
      fromLayer = MakeLayer(lasting);
    if (fromLayer) {
      SDL_RenderSetClipRect(r, nullptr);
      SDL_RenderCopy(r, layer, &vp, &vp);
      building.Replay(r, layerCalls.Size(), standIns);
      ++counters.fromLayer;
    } else if (!firstShown) {
      DrawFirstFrame();
    } else {
      building.Replay(r, 0, standIns);
    }
    std::swap(building, shown);
    shownValid = true;
    ++counters.framesDrawn;
    firstShown = true;
    packedTextures.clear();
    pack.FirstFrameShown();
    counters.culled += shown.Culled();
  }
};

static_assert(Renderer::kDefaultPixelFormat == SDL_PIXELFORMAT_ARGB8888);

Renderer::Renderer(SDL_Renderer* target, uint32_t pixelFormat, std::string pictureCache)
    : impl_(std::make_unique<Impl>(target, pixelFormat, std::move(pictureCache))) {}
Renderer::~Renderer() = default;

void Renderer::Draw(Scene& scene, int x, int y, int width, int height) {
  impl_->Prepare(scene, {x, y, width, height});
  impl_->DrawPrepared();
}

bool Renderer::Prepare(Scene& scene, int x, int y, int width, int height) {
  return impl_->Prepare(scene, {x, y, width, height});
}

void Renderer::DrawPrepared() { impl_->DrawPrepared(); }

void Renderer::UseLayers(bool on) { impl_->layers = on; }

void Renderer::UseSteadyCopies(bool on) { impl_->useCopies = on; }

void Renderer::Forget() {
  impl_->shownValid = false;
  impl_->layerValid = false;
}

void Renderer::Draw(Scene& scene) {
  int w = 0, h = 0;
  // Reads the size on each call, so a resized output is picked up by the next frame.
  SDL_GetRendererOutputSize(impl_->r, &w, &h);
  Draw(scene, 0, 0, w, h);
}

const Renderer::Counters& Renderer::counters() const { return impl_->counters; }
size_t Renderer::CachedTexts() const { return impl_->texts.size(); }
size_t Renderer::CachedPictures() const { return impl_->pictures.size(); }

void FillBesideView(SDL_Renderer* target, const SDL_Rect& view, int width, int height) {
  SDL_RenderSetClipRect(target, nullptr);
  SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(target, 0, 0, 0, 255);
  const int right = view.x + view.w, bottom = view.y + view.h;
  const SDL_Rect bars[4] = {{0, 0, width, view.y},
                            {0, bottom, width, height - bottom},
                            {0, view.y, view.x, view.h},
                            {right, view.y, width - right, view.h}};
  for (const SDL_Rect& bar : bars)
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(target, &bar);
}

bool DrawSceneToPng(Scene& scene, const std::string& file, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    Log::Error(std::string("No surface to draw on: ") + SDL_GetError());
    return false;
  }
  bool ok = false;
  if (SDL_Renderer* sr = SDL_CreateSoftwareRenderer(surface)) {
    {
      Renderer renderer(sr);
      renderer.Draw(scene);
      SDL_RenderPresent(sr);
    }
    SDL_DestroyRenderer(sr);
    ok = LoadImageLibrary() && Images().SavePNG(surface, file.c_str()) == 0;
    if (!ok) Log::Error("Cannot write " + file + ": " + SDL_GetError());
  } else {
    Log::Error(std::string("No software renderer: ") + SDL_GetError());
  }
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace engine
