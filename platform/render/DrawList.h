#pragma once
// One frame's drawing as a list of SDL calls, made before anything is drawn: a frame whose list
// equals the last one drawn needs no drawing and no present. Calls that would touch no pixel of
// the clip rectangle in force (wholly outside the view, or outside a scroll view's mask) are left
// out as they are added; calls that later ones paint over wholly (a menu under an opaque panel)
// are found once the frame is complete.
#include <cstdint>
#include <functional>
#include <vector>

#include <SDL.h>

namespace engine {

class DrawList {
 public:
  void Clear();
  // Clip rectangle for what follows; null lifts it.
  void Clip(const SDL_Rect* clip);
  // A rectangle of one colour.
  void Fill(const SDL_FRect& rect, SDL_Color color, SDL_BlendMode blend);
  // A texture tinted by `color`; `src` null for the whole texture. With `turned`, SDL's
  // RenderCopyExF: turned by `angle` degrees about `center` (null: the middle), flipped.
  void Copy(SDL_Texture* texture, SDL_Color color, SDL_BlendMode blend, const SDL_Rect* src, const SDL_FRect& dst);
  void CopyEx(SDL_Texture* texture, SDL_Color color, SDL_BlendMode blend, const SDL_FRect& dst, double angle,
              const SDL_FPoint* center, SDL_RendererFlip flip);
  // Untextured triangles.
  void Geometry(const SDL_Vertex* vertices, int count, const int* indices, int indexCount);
  // The texture of call `call` (a copy), for a picture made once its call is known to be seen;
  // with its place too, for a text that stood in its clip rectangle until then.
  void SetTexture(size_t call, SDL_Texture* texture);
  void SetCopy(size_t call, SDL_Texture* texture, const SDL_FRect& dst);
  // Leaves call `call` out, as if covered.
  void Hide(size_t call) {
    if (call < commands_.size()) commands_[call].covered = true;
  }

  // Marks the calls of which no pixel can be seen: later calls paint all of it opaquely (opaque
  // fills and upright untextured rectangles, alone or together).
  void FindCovered();
  bool Covered(size_t call) const { return call < commands_.size() && commands_[call].covered; }
  // Leaves the calls marked covered out.
  void DropCovered();

  // An upright call that a ready-made texture can stand for: a whole picture tinted `color` and
  // blended, neither turned nor flipped, or a blended fill (texture null);
  // `dst` is its place as the software renderer cuts it to whole pixels. False for other calls.
  struct Upright {
    SDL_Texture* texture = nullptr;
    SDL_Color color{};
    SDL_Rect dst{};
  };
  bool UprightAt(size_t call, Upright& out) const;
  // Textures that stand for calls, by call: each is blended unscaled and untinted at its call's
  // place instead of the call (null entries: the call itself). One that stands for a rectangle
  // of one colour may be a strip shorter than it, laid down as often as it takes.
  using StandIns = std::vector<SDL_Texture*>;

  // Makes every call on `target`, in order; from `first`, with the clip rectangle in force there.
  void Replay(SDL_Renderer* target, size_t first = 0, const StandIns* standIns = nullptr) const;
  // The same for the calls before `end` only.
  void ReplayTo(SDL_Renderer* target, size_t end, const StandIns* standIns = nullptr) const;

  bool operator==(const DrawList& other) const;
  // How many calls this list and `other` begin with alike.
  size_t CommonPrefix(const DrawList& other) const;
  // The list of this one's first `count` calls.
  DrawList Prefix(size_t count) const;
  size_t Size() const { return commands_.size(); }
  // A number that tells this list's drawing from any other's, with each texture known by the
  // name `named` gives it (0: it has none, and neither has the list).
  uint64_t Fingerprint(const std::function<uint64_t(SDL_Texture*)>& named) const;
  // Whether a call draws `texture`.
  bool Names(const SDL_Texture* texture) const;
  // Calls left out because they touched nothing in view.
  int Culled() const { return culled_; }

 private:
  enum class Kind : unsigned char { Clip, NoClip, Fill, Copy, CopyEx, Geometry };
  struct Command {
    Kind kind = Kind::Clip;
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_Texture* texture = nullptr;
    SDL_Color color{};
    bool hasSrc = false, hasCenter = false;
    SDL_Rect rect{};  // the clip rectangle or the source
    SDL_FRect dst{};
    double angle = 0;
    SDL_FPoint center{};
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    int first = 0, count = 0, firstIndex = 0, indexCount = 0;
    // Where the call may touch pixels (a drawing call's box, or a clip's rectangle) and, for an
    // opaque fill or rectangle, the pixels it surely paints; both within the clip in force.
    SDL_Rect reach{}, paints{};
    bool covered = false;
    bool operator==(const Command& o) const;
  };
  // Whether a box that lies within (x0, y0)–(x1, y1) can touch the clip rectangle; its reach in
  // whole pixels goes to `c`.
  bool Visible(Command& c, float x0, float y0, float x1, float y1);
  // The pixels an opaque fill or upright rectangle paints whatever the renderer; empty for others.
  SDL_Rect SurelyPainted(const Command& c) const;
  static Command Textured(Kind kind, SDL_Texture* texture, SDL_Color color, SDL_BlendMode blend, const SDL_FRect& dst);
  bool SameCall(const DrawList& other, size_t i) const;
  void ReplayRange(SDL_Renderer* target, size_t first, size_t end, const StandIns* standIns) const;

  std::vector<Command> commands_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  bool clipped_ = false;
  SDL_Rect clip_{};
  int culled_ = 0;
};

}  // namespace engine
