#pragma once
// Draws a scene to an SDL_Renderer: the world through the main camera (SpriteRenderer,
// TextMesh, LineRenderer, ParticleSystem and non-overlay canvases, by sortingOrder, then
// hierarchy order), then the overlay canvases. Only objects active in the hierarchy with
// enabled components are drawn.
//
// A frame is first laid out as a list of drawing calls (DrawList), then drawn: calls that touch
// nothing in view are left out, and a frame equal to the last one drawn need not be drawn. The
// calls that frames in a row begin with alike (the backdrop, the board between hits) are drawn
// once into a texture that later frames start from.
//
// Textures belong to the SDL_Renderer, so each Renderer keeps its own caches: a PNG is decoded
// once; an SVG is rasterised once per size step (steps of about 19%, so a picture that grows
// is not rasterised every frame); a text is rendered once per (string, pixel size, bold, wrap
// width, alignment) and only tinted for its colour. Both caches are bounded, and a text not drawn
// for kTextIdleFrames drawn frames is freed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct SDL_Renderer;
struct SDL_Rect;

namespace engine {

class Scene;

class Renderer {
 public:
  // Does not take ownership. `pixelFormat` is the target's (an SDL_PixelFormatEnum): the layer
  // is kept in it, so that a frame drawn from the layer is exactly the frame drawn in full.
  // `pictureCache` names a file where the rasters of the first frame are kept for the next
  // start (PicturePack); empty: none.
  explicit Renderer(SDL_Renderer* target, uint32_t pixelFormat = kDefaultPixelFormat, std::string pictureCache = "");
  static constexpr uint32_t kDefaultPixelFormat = 0x16362004;  // SDL_PIXELFORMAT_ARGB8888
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws into the rectangle (x, y, width, height) of the target, in target pixels from the
  // top left; nothing outside it is touched.
  void Draw(Scene& scene, int x, int y, int width, int height);
  // Draws over the whole target.
  void Draw(Scene& scene);
  // The same in two halves, for a target that is shown only when its picture changes: Prepare
  // lays the frame out (textures are made here) and tells whether it differs from the last frame
  // drawn; DrawPrepared draws it. Nothing of the target is touched by Prepare.
  bool Prepare(Scene& scene, int x, int y, int width, int height);
  void DrawPrepared();
  // The target's pixels are lost (a window uncovered, a new target): the next frame differs.
  void Forget();
  // Whether frames may start from the layer (on unless a benchmark measures without it).
  void UseLayers(bool on);
  // Whether a software target draws steady pictures from copies scaled and tinted once (on; a
  // channel may then come out a level or two from SDL's own tinted drawing).
  void UseSteadyCopies(bool on);

  struct Counters {
    int pictureBuilds = 0;  // textures made from PNG and SVG files
    int textBuilds = 0;     // textures made from text
    int framesDrawn = 0;
    int culled = 0;         // drawing calls left out of drawn frames: they touched nothing in view
    int fromLayer = 0;      // drawn frames that began with a copy of the layer of calls they share
    int fromPack = 0;       // pictures and texts of those built taken from the last start's first frame
    int foreseen = 0;       // pictures of those built made on another thread before they came into view
  };
  const Counters& counters() const;
  size_t CachedTexts() const;
  size_t CachedPictures() const;

  static constexpr size_t kTextCacheLimit = 256;
  static constexpr unsigned long long kTextIdleFrames = 8;
  static constexpr size_t kPictureBytesLimit = size_t{192} << 20;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Black on what lies beside `view` in a target of (width, height): all a drawn frame leaves
// unpainted, since it paints every pixel of its view (a clear of the whole target would cost as
// much again).
void FillBesideView(SDL_Renderer* target, const SDL_Rect& view, int width, int height);

// Draws the scene once, off screen, to a PNG of that size. Needs no display.
bool DrawSceneToPng(Scene& scene, const std::string& file, int width, int height);

}  // namespace engine
