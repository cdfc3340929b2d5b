/*
 * Draws the reports as two stacked panels on an in-memory surface and saves it as a PNG. WritePlot
 * first scans the reports for their extremes, which fix the horizontal slot per level and each
 * Panel's vertical scale. It then paints grid, data and axis in that order, since later pixels
 * cover earlier ones. Canvas owns the surface and fonts, while Panel turns a value into a pixel
 * row. Both panels share one horizontal mapping, so a level stands in the same column in each.
 */
#include "tools/level-bot/ReportPlot.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "platform/scene/Resources.h"

namespace bot {
namespace {

constexpr int kWidth = 1600, kHeight = 1000;
// The left margin holds the scale's numbers, which end 10 pixels before it; the plot itself is
// 1600 - 110 - 40 = 1450 pixels wide.
constexpr int kLeft = 110, kRight = 40;

struct Rgb {
  Uint8 r, g, b;
};
constexpr Rgb kPaper{255, 255, 255}, kInk{40, 44, 52}, kGrid{228, 231, 236}, kWon{38, 139, 210}, kLost{220, 50, 47},
    kAllowed{150, 156, 166}, kHealth{211, 120, 30};

class Canvas {
 public:
  Canvas() : surface_(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface) {
    if (!surface_) throw std::runtime_error(std::string("cannot make the plot's surface: ") + SDL_GetError());
    if (TTF_Init() != 0) throw std::runtime_error(std::string("cannot start the font renderer: ") + TTF_GetError());
    const std::string font = (engine::Resources::Root() / "Fonts/DejaVuSans.ttf").string();
    small_ = TTF_OpenFont(font.c_str(), 17);
    large_ = TTF_OpenFont(font.c_str(), 24);
    if (!small_ || !large_) throw std::runtime_error("cannot open " + font + ": " + TTF_GetError());
    // A new ARGB surface is all zeros, which is transparent; this makes the background opaque
    // white.
    Fill(0, 0, kWidth, kHeight, kPaper);
  }
  // Fonts have to be closed before TTF_Quit shuts the library down. The surface goes afterwards,
  // with its unique_ptr.
  ~Canvas() {
    if (small_) TTF_CloseFont(small_);
    if (large_) TTF_CloseFont(large_);
    TTF_Quit();
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // SDL clips the rectangle to the surface, so a shape reaching past the edge is cut off there.
  void Fill(int x, int y, int w, int h, Rgb c) {
    SDL_Rect r{x, y, w, h};
    SDL_FillRect(surface_.get(), &r, SDL_MapRGB(surface_->format, c.r, c.g, c.b));
  }
  // Stamps squares along the line. The step count exceeds the longer side, so neighbouring stamps
  // leave no gap, and the added 1 keeps a line of zero length from dividing by zero: (0,0) to
  // (10,4) takes 11 steps and 12 stamps.
  void Line(double x0, double y0, double x1, double y1, Rgb c, int thickness) {
    const int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double t = static_cast<double>(i) / steps;
      Fill(static_cast<int>(std::lround(x0 + (x1 - x0) * t)) - thickness / 2,
           static_cast<int>(std::lround(y0 + (y1 - y0) * t)) - thickness / 2, thickness, thickness, c);
    }
  }
  // `align` 0 left, 1 centre, 2 right of x; y is the text's top.
  void Text(int x, int y, const std::string& text, Rgb c, int align = 0, bool large = false) {
    SDL_Surface* t = TTF_RenderUTF8_Blended(large ? large_ : small_, text.c_str(), SDL_Color{c.r, c.g, c.b, 255});
    // A label that cannot be rendered is left out and the rest of the picture goes on.
    if (!t) return;
    // For a text 40 wide at x = 100, the left edge is 100, 80 or 60 for align 0, 1 or 2.
    SDL_Rect at{x - (align == 1 ? t->w / 2 : align == 2 ? t->w : 0), y, t->w, t->h};
    SDL_BlitSurface(t, nullptr, surface_.get(), &at);
    SDL_FreeSurface(t);
  }
  void Save(const std::string& path) {
    if (IMG_SavePNG(surface_.get(), path.c_str()) != 0)
      throw std::runtime_error("cannot write " + path + ": " + IMG_GetError());
  }

 private:
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> surface_;
  TTF_Font* small_ = nullptr;
  TTF_Font* large_ = nullptr;
};

// One panel's frame: a vertical range mapped onto rows top..bottom of the picture.
struct Panel {
  int top, bottom;
  double low, high;
  bool logarithmic;
  // Rows count downwards, so a larger value gets a smaller row. With rows 80 to 470 and a range of
  // 0 to 10, 5 lands on 275; on a logarithmic 10 to 1000 over rows 560 to 930, 100 lands on 745.
  // The floor of 1 keeps log10 away from zero.
  double Y(double v) const {
    const double a = logarithmic ? std::log10(std::max(v, 1.0)) : v;
    const double lo = logarithmic ? std::log10(low) : low, hi = logarithmic ? std::log10(high) : high;
    return bottom - (a - lo) / (hi - lo) * (bottom - top);
  }
};

}  // namespace

void WritePlot(const std::vector<LevelReport>& reports, const std::string& path) {
  Canvas canvas;
  // Starting at 1 keeps the slot width finite and the turns scale above zero even without reports.
  int lastLevel = 1, mostTurns = 1;
  long mostHealth = 10;
  for (const auto& r : reports) {
    lastLevel = std::max(lastLevel, r.level);
    mostTurns = std::max({mostTurns, r.turns, r.turnsAllowed});
    mostHealth = std::max(mostHealth, r.startHealth);
  }
  // With 50 levels a slot is 29 pixels, and level 1 is centred half a slot in, at 124.5.
  const double slot = static_cast<double>(kWidth - kLeft - kRight) / lastLevel;
  auto x = [&](int level) { return kLeft + slot * (level - 0.5); };
  // Called after a panel's data, so the axis line lies over the feet of the bars.
  auto xAxis = [&](const Panel& p) {
    canvas.Line(kLeft, p.bottom, kWidth - kRight, p.bottom, kInk, 2);
    for (int l = 10; l <= lastLevel; l += 10) canvas.Text(static_cast<int>(x(l)), p.bottom + 6, std::to_string(l), kInk, 1);
    canvas.Text(static_cast<int>(x(1)), p.bottom + 6, "1", kInk, 1);
  };

  canvas.Text(kWidth / 2, 14, "Levels as the aiming bot plays them", kInk, 1, true);

  const Panel turns{80, 470, 0, static_cast<double>(mostTurns + 1), false};
  // Above 12 turns only every second line is drawn and labelled, to keep the numbers apart.
  for (int t = 0; t <= mostTurns + 1; t += mostTurns > 12 ? 2 : 1) {
    canvas.Line(kLeft, turns.Y(t), kWidth - kRight, turns.Y(t), kGrid, 1);
    canvas.Text(kLeft - 10, static_cast<int>(turns.Y(t)) - 10, std::to_string(t), kInk, 2);
  }
  for (const auto& r : reports) {
    // Bars fill 70% of their slot, but never less than 2 pixels, so they stay visible in a very
    // long set.
    const int w = std::max(2, static_cast<int>(slot * 0.7));
    const int top = static_cast<int>(turns.Y(r.turns));
    canvas.Fill(static_cast<int>(x(r.level)) - w / 2, top, w, turns.bottom - top, r.won ? kWon : kLost);
    // Drawn after the bar and across the whole slot, so the allowance still shows on a bar that
    // rises past it.
    canvas.Line(x(r.level) - slot / 2, turns.Y(r.turnsAllowed), x(r.level) + slot / 2, turns.Y(r.turnsAllowed), kAllowed, 2);
  }
  xAxis(turns);
  canvas.Text(kLeft, 50, "Turns to win (bars; red: lost) and the turns each board allows (grey)", kInk);

  // Rounds the largest health up to a power of ten, so the scale ends on a gridline: 4200 gives
  // 10000.
  double top = 10;
  while (top < mostHealth) top *= 10;
  const Panel health{560, 930, 10, top, true};
  // These powers of ten are exact in a double, so the last step equals `top` and its line is drawn
  // too.
  for (double v = 10; v <= top; v *= 10) {
    canvas.Line(kLeft, health.Y(v), kWidth - kRight, health.Y(v), kGrid, 1);
    canvas.Text(kLeft - 10, static_cast<int>(health.Y(v)) - 10, std::to_string(static_cast<long>(v)), kInk, 2);
  }
  // Joins neighbours in the order of `reports`, so they should come sorted by level; an unplayed
  // level is bridged by a straight segment. The 7-pixel square is centred on the point.
  for (size_t i = 0; i < reports.size(); ++i) {
    const auto& r = reports[i];
    if (i > 0)
      canvas.Line(x(reports[i - 1].level), health.Y(static_cast<double>(reports[i - 1].startHealth)), x(r.level),
                  health.Y(static_cast<double>(r.startHealth)), kHealth, 3);
    canvas.Fill(static_cast<int>(x(r.level)) - 3, static_cast<int>(health.Y(static_cast<double>(r.startHealth))) - 3, 7, 7,
                kHealth);
  }
  xAxis(health);
  canvas.Text(kLeft, 530, "Total block health at the start (logarithmic)", kInk);
  canvas.Text(kWidth / 2, kHeight - 36, "Level", kInk, 1);
  canvas.Save(path);
}

}  // namespace bot
