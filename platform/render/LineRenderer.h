#pragma once
// A polyline in world space whose width and colour run from its start to its end.
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Component.h"

namespace engine {

class LineRenderer : public Behaviour<LineRenderer> {
 public:
  // Points() makes this many every time the line is drawn.
  static constexpr int kMaxPositions = 1024;
  int positionCount = 2;
  float startWidth = 0.05f, endWidth = 0.05f;
  Color startColor, endColor;
  int sortingOrder = 0;
  // Above 0 the line is drawn as round dots this far apart (world units), each as wide as the
  // line there: in its colour, or as dotSprite tinted by it when one is set.
  float dotSpacing = 0;
  SpritePtr dotSprite;

  // Indices past positionCount are ignored; the list grows to positionCount as needed.
  void SetPosition(int index, Vector3 world);
  Vector3 GetPosition(int index) const;
  // The points that are drawn: the first positionCount ones.
  std::vector<Vector3> Points() const;

  void ReadFields(FieldReader& fields) override;

 private:
  std::vector<Vector3> positions_;
};

}  // namespace engine
