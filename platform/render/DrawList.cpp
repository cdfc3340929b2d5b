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
}  // namespace

bool DrawList::Command::operator==(const Command& o) const {
  return kind == o.kind && blend == o.blend && texture == o.texture && Same(color, o.color) && hasSrc == o.hasSrc &&
         hasCenter == o.hasCenter && Same(rect, o.rect) && Same(dst, o.dst) && angle == o.angle &&
         Same(center, o.center) && flip == o.flip && first == o.first && count == o.count &&
         firstIndex == o.firstIndex && indexCount == o.indexCount;
}

bool DrawList::operator==(const DrawList& o) const {
  return commands_ == o.commands_ && indices_ == o.indices_ &&
         std::equal(vertices_.begin(), vertices_.end(), o.vertices_.begin(), o.vertices_.end(),
                    [](const SDL_Vertex& a, const SDL_Vertex& b) { return Same(a, b); });
}

bool DrawList::SameCall(const DrawList& o, size_t i) const {
  const Command& c = commands_[i];
  if (!(c == o.commands_[i])) return false;
  if (c.kind != Kind::Geometry) return true;
  // Equal calls place their triangles at the same offsets: compare what is there.
  return std::equal(vertices_.begin() + c.first, vertices_.begin() + c.first + c.count, o.vertices_.begin() + c.first,
                    [](const SDL_Vertex& a, const SDL_Vertex& b) { return Same(a, b); }) &&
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

void DrawList::Clear() {
  commands_.clear();
  vertices_.clear();
  indices_.clear();
  clipped_ = false;
  culled_ = 0;
}

bool DrawList::Visible(float x0, float y0, float x1, float y1) {
  // NaN compares false everywhere: such a box is kept, as SDL would be handed it.
  const bool out = clipped_ && (x1 <= clip_.x || y1 <= clip_.y || x0 >= clip_.x + clip_.w || y0 >= clip_.y + clip_.h ||
                                clip_.w <= 0 || clip_.h <= 0);
  if (out) ++culled_;
  return !out;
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
  if (!Visible(rect.x, rect.y, rect.x + rect.w, rect.y + rect.h)) return;
  Command c;
  c.kind = Kind::Fill;
  c.dst = rect;
  c.color = color;
  c.blend = blend;
  commands_.push_back(c);
}

void DrawList::Copy(SDL_Texture* texture, SDL_Color color, SDL_BlendMode blend, const SDL_Rect* src,
                    const SDL_FRect& dst) {
  if (!Visible(std::min(dst.x, dst.x + dst.w), std::min(dst.y, dst.y + dst.h), std::max(dst.x, dst.x + dst.w),
               std::max(dst.y, dst.y + dst.h)))
    return;
  Command c;
  c.kind = Kind::Copy;
  c.texture = texture;
  c.color = color;
  c.blend = blend;
  c.hasSrc = src != nullptr;
  if (src) c.rect = *src;
  c.dst = dst;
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
  if (!Visible(pivot.x - reach, pivot.y - reach, pivot.x + reach, pivot.y + reach)) return;
  Command c;
  c.kind = Kind::CopyEx;
  c.texture = texture;
  c.color = color;
  c.blend = blend;
  c.dst = dst;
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
  if (!Visible(x0, y0, x1, y1)) return;
  Command c;
  c.kind = Kind::Geometry;
  c.first = static_cast<int>(vertices_.size());
  c.count = count;
  c.firstIndex = static_cast<int>(indices_.size());
  c.indexCount = indexCount;
  vertices_.insert(vertices_.end(), vertices, vertices + count);
  indices_.insert(indices_.end(), indices, indices + indexCount);
  commands_.push_back(c);
}

void DrawList::Replay(SDL_Renderer* r, size_t first) const {
  // The clip rectangle that the calls before `first` left in force.
  for (size_t i = std::min(first, commands_.size()); i-- > 0;)
    if (commands_[i].kind == Kind::Clip || commands_[i].kind == Kind::NoClip) {
      ReplayRange(r, i, i + 1);
      break;
    }
  ReplayRange(r, first, commands_.size());
}

void DrawList::ReplayTo(SDL_Renderer* r, size_t end) const { ReplayRange(r, 0, std::min(end, commands_.size())); }

void DrawList::ReplayRange(SDL_Renderer* r, size_t first, size_t end) const {
  for (size_t i = first; i < end; ++i) {
    const Command& c = commands_[i];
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

}  // namespace engine
