#include "platform/render/DrawList.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
bool Same(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool Same(const SDL_FRect& a, const SDL_FRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
bool Same(const SDL_FPoint& a, const SDL_FPoint& b) { return a.x == b.x && a.y == b.y; }
bool Same(const SDL_Color& a, const SDL_Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
bool Same(const SDL_Vertex& a, const SDL_Vertex& b) {
  return Same(a.position, b.position) && Same(a.color, b.color) && Same(a.tex_coord, b.tex_coord);
}
bool SameVertices(const SDL_Vertex* a, const SDL_Vertex* b, size_t count) {
  return std::equal(a, a + count, b, [](const SDL_Vertex& x, const SDL_Vertex& y) { return Same(x, y); });
}

// A laid-out rectangle moved many times (a scrolled list's row) carries float noise: 149.99976
// pixels tall would be cut to 149 and its picture drawn and copied at a size of its own, a
// frame in a few. Values that near a whole pixel are taken as that pixel.
float NearWhole(float v) {
  const float whole = std::nearbyint(v);
  return std::fabs(v - whole) < 1.0f / 512 ? whole : v;
}
SDL_FRect NearWhole(const SDL_FRect& r) { return {NearWhole(r.x), NearWhole(r.y), NearWhole(r.w), NearWhole(r.h)}; }
}  // namespace

bool DrawList::Command::operator==(const Command& o) const {
  return kind == o.kind && blend == o.blend && texture == o.texture && Same(color, o.color) && hasSrc == o.hasSrc &&
         hasCenter == o.hasCenter && Same(rect, o.rect) && Same(dst, o.dst) && angle == o.angle &&
         Same(center, o.center) && flip == o.flip && first == o.first && count == o.count &&
         firstIndex == o.firstIndex && indexCount == o.indexCount;
}

bool DrawList::operator==(const DrawList& o) const {
  return commands_ == o.commands_ && indices_ == o.indices_ && vertices_.size() == o.vertices_.size() &&
         SameVertices(vertices_.data(), o.vertices_.data(), vertices_.size());
}

bool DrawList::SameCall(const DrawList& o, size_t i) const {
  const Command& c = commands_[i];
  if (!(c == o.commands_[i])) return false;
  if (c.kind != Kind::Geometry) return true;
  // Equal calls place their triangles at the same offsets: compare what is there.
  return SameVertices(vertices_.data() + c.first, o.vertices_.data() + c.first, static_cast<size_t>(c.count)) &&
         std::equal(indices_.begin() + c.firstIndex, indices_.begin() + c.firstIndex + c.indexCount,
                    o.indices_.begin() + c.firstIndex);
}

size_t DrawList::CommonPrefix(const DrawList& o) const {
  size_t n = 0;
  while (n < commands_.size() && n < o.commands_.size() && SameCall(o, n)) ++n;
  return n;
}

DrawList DrawList::Prefix(size_t count) const {
  DrawList out;
  out.commands_.assign(commands_.begin(), commands_.begin() + static_cast<std::ptrdiff_t>(std::min(count, commands_.size())));
  size_t vertices = 0, indices = 0;
  for (const Command& c : out.commands_)
    if (c.kind == Kind::Geometry) {
      vertices = static_cast<size_t>(c.first + c.count);
      indices = static_cast<size_t>(c.firstIndex + c.indexCount);
    }
  out.vertices_.assign(vertices_.begin(), vertices_.begin() + static_cast<std::ptrdiff_t>(vertices));
  out.indices_.assign(indices_.begin(), indices_.begin() + static_cast<std::ptrdiff_t>(indices));
  return out;
}

bool DrawList::Names(const SDL_Texture* texture) const {
  return std::any_of(commands_.begin(), commands_.end(), [&](const Command& c) { return c.texture == texture; });
}

void DrawList::Clear() {
  commands_.clear();
  vertices_.clear();
  indices_.clear();
  clipped_ = false;
  culled_ = 0;
}

namespace {
// Rectangles of whole pixels from corners; empty when x1 <= x0 or y1 <= y0.
SDL_Rect Span(long long x0, long long y0, long long x1, long long y1) {
  constexpr long long kFar = 1 << 28;
  x0 = std::clamp(x0, -kFar, kFar), y0 = std::clamp(y0, -kFar, kFar);
  x1 = std::clamp(x1, -kFar, kFar), y1 = std::clamp(y1, -kFar, kFar);
  if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}
SDL_Rect Meet(const SDL_Rect& a, const SDL_Rect& b) {
  return Span(std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.x + a.w, b.x + b.w), std::min(a.y + a.h, b.y + b.h));
}
bool Empty(const SDL_Rect& r) { return r.w <= 0 || r.h <= 0; }
bool Finite(float a, float b, float c, float d) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d); }

// The whole pixels of an upright box that any renderer paints: those whose middles lie inside
// (GL), and also those of its corners cut towards zero (SDL's software renderer).
SDL_Rect Inside(float x0, float y0, float x1, float y1) {
  if (!Finite(x0, y0, x1, y1)) return {0, 0, 0, 0};
  return Span(static_cast<long long>(std::ceil(x0)), static_cast<long long>(std::ceil(y0)),
              static_cast<long long>(std::floor(x1)), static_cast<long long>(std::floor(y1)));
}

// Whether every pixel of `r` lies in some rectangle of `covers` from `from` on. Each rectangle
// cuts away what it covers, and the pieces left are tried against the rest; `work` bounds the
// cuts, and a box that would take more is taken as seen.
bool Within(const SDL_Rect& r, const std::vector<SDL_Rect>& covers, size_t from, int& work) {
  if (Empty(r)) return true;
  for (size_t k = from; k < covers.size(); ++k) {
    const SDL_Rect& c = covers[k];
    if (Empty(Meet(r, c))) continue;
    if (--work < 0) return false;
    const int top = std::max(r.y, c.y), bottom = std::min(r.y + r.h, c.y + c.h);
    const SDL_Rect pieces[4] = {Span(r.x, r.y, r.x + r.w, top), Span(r.x, bottom, r.x + r.w, r.y + r.h),
                                Span(r.x, top, c.x, bottom), Span(c.x + c.w, top, r.x + r.w, bottom)};
    for (const SDL_Rect& piece : pieces)
      if (!Within(piece, covers, k + 1, work)) return false;
    return true;
  }
  return false;
}

// Opaque rectangles kept as covers in one frame; and the cuts one call may take to be found covered.
constexpr size_t kMostCovers = 32;
constexpr int kCoverWork = 64;
}  // namespace

bool DrawList::Visible(Command& c, float x0, float y0, float x1, float y1) {
  // NaN compares false everywhere: such a box is kept, as SDL would be handed it.
  const bool out = clipped_ && (x1 <= clip_.x || y1 <= clip_.y || x0 >= clip_.x + clip_.w || y0 >= clip_.y + clip_.h ||
                                clip_.w <= 0 || clip_.h <= 0);
  if (out) {
    ++culled_;
    return false;
  }
  // A pixel of margin for the renderers' rounding; a box that cannot be told is seen everywhere.
  constexpr long long kFar = 1 << 28;
  c.reach = Finite(x0, y0, x1, y1) ? Span(static_cast<long long>(std::floor(x0)) - 1, static_cast<long long>(std::floor(y0)) - 1,
                                          static_cast<long long>(std::ceil(x1)) + 1, static_cast<long long>(std::ceil(y1)) + 1)
                                   : Span(-kFar, -kFar, kFar, kFar);
  if (clipped_) c.reach = Meet(c.reach, clip_);
  return true;
}

SDL_Rect DrawList::SurelyPainted(const Command& c) const {
  SDL_Rect painted{0, 0, 0, 0};
  if (c.kind == Kind::Fill) {
    if (c.color.a != 255 || (c.blend != SDL_BLENDMODE_NONE && c.blend != SDL_BLENDMODE_BLEND)) return painted;
    // The software renderer cuts the corner and the size to whole pixels, each towards zero.
    if (!Finite(c.dst.x, c.dst.y, c.dst.w, c.dst.h) || std::fabs(c.dst.x) > 1e8f || std::fabs(c.dst.y) > 1e8f ||
        std::fabs(c.dst.w) > 1e8f || std::fabs(c.dst.h) > 1e8f)
      return painted;
    const long long x = static_cast<long long>(c.dst.x), y = static_cast<long long>(c.dst.y);
    const SDL_Rect cut = Span(x, y, x + std::max(static_cast<long long>(c.dst.w), 1LL), y + std::max(static_cast<long long>(c.dst.h), 1LL));
    painted = Meet(cut, Inside(c.dst.x, c.dst.y, c.dst.x + c.dst.w, c.dst.y + c.dst.h));
  } else if (c.kind == Kind::Geometry && c.count == 4 && c.indexCount == 6) {
    // Two triangles (0 1 2, 0 2 3) over the corners of an upright rectangle, taken in turn.
    const int* n = indices_.data() + c.firstIndex;
    if (n[0] != 0 || n[1] != 1 || n[2] != 2 || n[3] != 0 || n[4] != 2 || n[5] != 3) return painted;
    const SDL_Vertex* v = vertices_.data() + c.first;
    for (int k = 0; k < 4; ++k)
      if (v[k].color.a != 255) return painted;
    const auto x = [&](int k) { return v[k].position.x; };
    const auto y = [&](int k) { return v[k].position.y; };
    const bool upright = (y(0) == y(1) && y(2) == y(3) && x(0) == x(3) && x(1) == x(2)) ||
                         (x(0) == x(1) && x(2) == x(3) && y(0) == y(3) && y(1) == y(2));
    if (upright) painted = Inside(std::min(x(0), x(2)), std::min(y(0), y(2)), std::max(x(0), x(2)), std::max(y(0), y(2)));
  }
  return clipped_ ? Meet(painted, clip_) : painted;
}

void DrawList::SetTexture(size_t call, SDL_Texture* texture) {
  if (call < commands_.size() && (commands_[call].kind == Kind::Copy || commands_[call].kind == Kind::CopyEx))
    commands_[call].texture = texture;
}

void DrawList::SetCopy(size_t call, SDL_Texture* texture, const SDL_FRect& dst) {
  if (call >= commands_.size() || commands_[call].kind != Kind::Copy) return;
  commands_[call].texture = texture;
  commands_[call].dst = dst;
}

void DrawList::FindCovered() {
  std::vector<SDL_Rect> covers;
  for (size_t i = commands_.size(); i-- > 0;) {
    Command& c = commands_[i];
    if (c.kind == Kind::Clip || c.kind == Kind::NoClip) continue;
    int work = kCoverWork;
    c.covered = !covers.empty() && Within(c.reach, covers, 0, work);
    if (!c.covered && !Empty(c.paints) && covers.size() < kMostCovers) covers.push_back(c.paints);
  }
}

void DrawList::DropCovered() {
  std::vector<Command> kept;
  std::vector<SDL_Vertex> vertices;
  std::vector<int> indices;
  for (const Command& c : commands_) {
    if (c.covered) {
      ++culled_;
      continue;
    }
    kept.push_back(c);
    if (c.kind != Kind::Geometry) continue;
    // The triangles of the calls kept, packed from the start again.
    kept.back().first = static_cast<int>(vertices.size());
    kept.back().firstIndex = static_cast<int>(indices.size());
    vertices.insert(vertices.end(), vertices_.begin() + c.first, vertices_.begin() + c.first + c.count);
    indices.insert(indices.end(), indices_.begin() + c.firstIndex, indices_.begin() + c.firstIndex + c.indexCount);
  }
  commands_ = std::move(kept);
  vertices_ = std::move(vertices);
  indices_ = std::move(indices);
}

void DrawList::Clip(const SDL_Rect* clip) {
  Command c;
  c.kind = clip ? Kind::Clip : Kind::NoClip;
  if (clip) c.rect = *clip;
  clipped_ = clip != nullptr;
  if (clip) clip_ = *clip;
  commands_.push_back(c);
}

void DrawList::Fill(const SDL_FRect& rect, SDL_Color color, SDL_BlendMode blend) {
  Command c;
  if (!Visible(c, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h)) return;
  c.kind = Kind::Fill;
  c.dst = NearWhole(rect);
  c.color = color;
  c.blend = blend;
  c.paints = SurelyPainted(c);
  commands_.push_back(c);
}

DrawList::Command DrawList::Textured(Kind kind, SDL_Texture* texture, SDL_Color color, SDL_BlendMode blend,
                                     const SDL_FRect& dst) {
  Command c;
  c.kind = kind;
  c.texture = texture;
  c.color = color;
  c.blend = blend;
  c.dst = NearWhole(dst);
  return c;
}

void DrawList::Copy(SDL_Texture* texture, SDL_Color color, SDL_BlendMode blend, const SDL_Rect* src,
                    const SDL_FRect& dst) {
  Command c = Textured(Kind::Copy, texture, color, blend, dst);
  if (!Visible(c, std::min(dst.x, dst.x + dst.w), std::min(dst.y, dst.y + dst.h), std::max(dst.x, dst.x + dst.w),
               std::max(dst.y, dst.y + dst.h)))
    return;
  c.hasSrc = src != nullptr;
  if (src) c.rect = *src;
  commands_.push_back(c);
}

void DrawList::CopyEx(SDL_Texture* texture, SDL_Color color, SDL_BlendMode blend, const SDL_FRect& dst, double angle,
                      const SDL_FPoint* center, SDL_RendererFlip flip) {
  // However it is turned, the picture stays within the circle through its corners around the pivot.
  const SDL_FPoint pivot = center ? SDL_FPoint{dst.x + center->x, dst.y + center->y}
                                  : SDL_FPoint{dst.x + dst.w / 2, dst.y + dst.h / 2};
  const float reach = std::max({std::hypot(dst.x - pivot.x, dst.y - pivot.y),
                                std::hypot(dst.x + dst.w - pivot.x, dst.y - pivot.y),
                                std::hypot(dst.x - pivot.x, dst.y + dst.h - pivot.y),
                                std::hypot(dst.x + dst.w - pivot.x, dst.y + dst.h - pivot.y)});
  Command c = Textured(Kind::CopyEx, texture, color, blend, dst);
  if (!Visible(c, pivot.x - reach, pivot.y - reach, pivot.x + reach, pivot.y + reach)) return;
  c.angle = angle;
  c.hasCenter = center != nullptr;
  if (center) c.center = *center;
  c.flip = flip;
  commands_.push_back(c);
}

void DrawList::Geometry(const SDL_Vertex* vertices, int count, const int* indices, int indexCount) {
  if (count <= 0 || indexCount <= 0) return;
  float x0 = vertices[0].position.x, x1 = x0, y0 = vertices[0].position.y, y1 = y0;
  for (int i = 1; i < count; ++i) {
    x0 = std::min(x0, vertices[i].position.x);
    x1 = std::max(x1, vertices[i].position.x);
    y0 = std::min(y0, vertices[i].position.y);
    y1 = std::max(y1, vertices[i].position.y);
  }
  Command c;
  if (!Visible(c, x0, y0, x1, y1)) return;
  c.kind = Kind::Geometry;
  c.first = static_cast<int>(vertices_.size());
  c.count = count;
  c.firstIndex = static_cast<int>(indices_.size());
  c.indexCount = indexCount;
  vertices_.insert(vertices_.end(), vertices, vertices + count);
  indices_.insert(indices_.end(), indices, indices + indexCount);
  c.paints = SurelyPainted(c);
  commands_.push_back(c);
}

bool DrawList::UprightAt(size_t call, Upright& out) const {
  if (call >= commands_.size()) return false;
  const Command& c = commands_[call];
  const float x = c.dst.x, y = c.dst.y, w = c.dst.w, h = c.dst.h;
  if (c.kind == Kind::Copy || c.kind == Kind::CopyEx) {
    const bool upright = c.kind == Kind::Copy ? !c.hasSrc : c.angle == 0 && c.flip == SDL_FLIP_NONE;
    if (!upright || !c.texture || c.blend != SDL_BLENDMODE_BLEND) return false;
    out.texture = c.texture;
    out.color = c.color;
  } else if (c.kind == Kind::Fill && c.blend == SDL_BLENDMODE_BLEND) {
    out.texture = nullptr;
    out.color = c.color;
  } else {
    return false;
  }
  // Whole pixels as the software renderer cuts them, each towards zero.
  constexpr float kFar = 1 << 24;
  if (!Finite(x, y, w, h) || std::fabs(x) > kFar || std::fabs(y) > kFar || !(w >= 1 && h >= 1) || w > kFar || h > kFar)
    return false;
  out.dst = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
  return true;
}

void DrawList::Replay(SDL_Renderer* r, size_t first, const StandIns* standIns) const {
  // The clip rectangle that the calls before `first` left in force.
  for (size_t i = std::min(first, commands_.size()); i-- > 0;)
    if (commands_[i].kind == Kind::Clip || commands_[i].kind == Kind::NoClip) {
      ReplayRange(r, i, i + 1, nullptr);
      break;
    }
  ReplayRange(r, first, commands_.size(), standIns);
}

void DrawList::ReplayTo(SDL_Renderer* r, size_t end, const StandIns* standIns) const {
  ReplayRange(r, 0, std::min(end, commands_.size()), standIns);
}

void DrawList::ReplayRange(SDL_Renderer* r, size_t first, size_t end, const StandIns* standIns) const {
  for (size_t i = first; i < end; ++i) {
    const Command& c = commands_[i];
    Upright upright;
    if (standIns && i < standIns->size() && (*standIns)[i] && UprightAt(i, upright)) {
      SDL_Texture* standIn = (*standIns)[i];
      int w = 0, h = 0;
      if (upright.texture || SDL_QueryTexture(standIn, nullptr, nullptr, &w, &h) != 0 || h <= 0) h = upright.dst.h;
      for (int y = 0; y < upright.dst.h; y += h) {
        const SDL_Rect part{0, 0, upright.dst.w, std::min(h, upright.dst.h - y)};
        const SDL_Rect to{upright.dst.x, upright.dst.y + y, part.w, part.h};
        SDL_RenderCopy(r, standIn, &part, &to);
      }
      continue;
    }
    switch (c.kind) {
      case Kind::Clip:
        SDL_RenderSetClipRect(r, &c.rect);
        break;
      case Kind::NoClip:
        SDL_RenderSetClipRect(r, nullptr);
        break;
      case Kind::Fill:
        SDL_SetRenderDrawBlendMode(r, c.blend);
        SDL_SetRenderDrawColor(r, c.color.r, c.color.g, c.color.b, c.color.a);
        SDL_RenderFillRectF(r, &c.dst);
        break;
      case Kind::Copy:
      case Kind::CopyEx:
        SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
        SDL_SetTextureAlphaMod(c.texture, c.color.a);
        SDL_SetTextureBlendMode(c.texture, c.blend);
        if (c.kind == Kind::Copy)
          SDL_RenderCopyF(r, c.texture, c.hasSrc ? &c.rect : nullptr, &c.dst);
        else
          SDL_RenderCopyExF(r, c.texture, nullptr, &c.dst, c.angle, c.hasCenter ? &c.center : nullptr, c.flip);
        break;
      case Kind::Geometry:
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
        SDL_RenderGeometry(r, nullptr, vertices_.data() + c.first, c.count, indices_.data() + c.firstIndex,
                           c.indexCount);
        break;
    }
  }
}

uint64_t DrawList::Fingerprint(const std::function<uint64_t(SDL_Texture*)>& named) const {
  uint64_t h = 0xcbf29ce484222325ull;
  const auto mix = [&h](const void* data, size_t size) {
    for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const unsigned char*>(data)[i]) * 0x100000001b3ull;
  };
  for (const Command& c : commands_) {
    const uint64_t texture = c.texture ? named(c.texture) : 0;
    if (c.texture && texture == 0) return 0;
    // What the replay uses, field by field: a struct's padding is not part of it.
    const double numbers[] = {static_cast<double>(c.kind), static_cast<double>(c.blend),
                              static_cast<double>(c.color.r), static_cast<double>(c.color.g), static_cast<double>(c.color.b),
                              static_cast<double>(c.color.a), static_cast<double>(c.hasSrc), static_cast<double>(c.hasCenter),
                              static_cast<double>(c.rect.x), static_cast<double>(c.rect.y), static_cast<double>(c.rect.w),
                              static_cast<double>(c.rect.h), c.dst.x, c.dst.y, c.dst.w, c.dst.h, c.angle, c.center.x,
                              c.center.y, static_cast<double>(c.flip), static_cast<double>(c.count),
                              static_cast<double>(c.indexCount)};
    mix(numbers, sizeof numbers);
    mix(&texture, sizeof texture);
    if (c.kind == Kind::Geometry) {
      for (int k = 0; k < c.count; ++k) {
        const SDL_Vertex& v = vertices_[static_cast<size_t>(c.first + k)];
        const float vertex[] = {v.position.x, v.position.y, v.tex_coord.x, v.tex_coord.y};
        const unsigned char colour[] = {v.color.r, v.color.g, v.color.b, v.color.a};
        mix(vertex, sizeof vertex);
        mix(colour, sizeof colour);
      }
      mix(indices_.data() + c.firstIndex, static_cast<size_t>(c.indexCount) * sizeof(int));
    }
  }
  return h == 0 ? 1 : h;
}

}  // namespace engine
