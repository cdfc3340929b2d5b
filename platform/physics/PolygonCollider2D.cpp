#include "platform/physics/PolygonCollider2D.h"

#include <algorithm>
#include <array>

#include <box2d/box2d.h>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"

namespace engine {
namespace {
constexpr float kMinArea = 1e-6f;

float Cross(b2Vec2 o, b2Vec2 a, b2Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Area of the convex hull of the points that Box2D keeps (it welds near ones). Box2D asserts
// on outlines without area, so those are refused before they reach it.
float HullArea(const b2Vec2* in, int count) {
  std::vector<b2Vec2> pts;
  for (int i = 0; i < count; ++i) {
    bool unique = std::none_of(pts.begin(), pts.end(), [&](b2Vec2 q) {
      return b2DistanceSquared(in[i], q) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    });
    if (unique) pts.push_back(in[i]);
  }
  if (pts.size() < 3) return 0;
  // Measured from one of its points, so that an outline far from the origin keeps its precision
  // (Box2D measures its area the same way).
  const b2Vec2 origin = pts[0];
  for (auto& q : pts) q -= origin;
  std::sort(pts.begin(), pts.end(), [](b2Vec2 a, b2Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<b2Vec2> hull(2 * pts.size());
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (size_t i = pts.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && Cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
    hull[k++] = pts[i - 1];
  }
  float area = 0;
  for (size_t i = 0; i + 1 < k; ++i) area += hull[i].x * hull[i + 1].y - hull[i + 1].x * hull[i].y;
  return k >= 4 ? area / 2 : 0;  // the last hull point repeats the first
}
}  // namespace

REGISTER_COMPONENT(PolygonCollider2D);

void PolygonCollider2D::ReadFields(FieldReader& fields) {
  Collider2D::ReadFields(fields);
  const FieldReader::Json* raw = fields.Raw("points");
  if (!raw) return;
  if (!raw->is_array() || raw->size() < 3 || raw->size() > kMaxPoints)
    fields.Fail("points", "must be a list of 3 to 8 points [x, y]");
  std::vector<Vector2> read;
  for (const auto& p : *raw) {
    if (!p.is_array() || p.size() != 2) fields.Fail("points", "must be a list of 3 to 8 points [x, y]");
    read.push_back({fields.Number("points", p[0], "a list of points [x, y]"),
                    fields.Number("points", p[1], "a list of points [x, y]")});
  }
  // Box2D would quietly take the hull of a concave outline.
  int turnsLeft = 0, turnsRight = 0;
  for (size_t i = 0; i < read.size(); ++i) {
    Vector2 a = read[i], b = read[(i + 1) % read.size()], c = read[(i + 2) % read.size()];
    float turn = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    if (turn > kMinArea) ++turnsLeft;
    if (turn < -kMinArea) ++turnsRight;
  }
  if (turnsLeft && turnsRight) fields.Fail("points", "must outline a convex shape");
  if (!turnsLeft && !turnsRight) fields.Fail("points", "must enclose an area");
  points = std::move(read);
}

b2Fixture* PolygonCollider2D::CreateFixture(b2Body& body, b2FixtureDef& def, Vector2 scale) {
  builtPoints_ = points;
  int n = static_cast<int>(points.size());
  if (n == 0) return nullptr;  // not given yet
  if (n < 3 || n > kMaxPoints) {
    ReportBadShape("3 to 8 points");
    return nullptr;
  }
  std::array<b2Vec2, kMaxPoints> v;
  for (int i = 0; i < n; ++i) v[i] = {(points[i].x + offset.x) * scale.x, (points[i].y + offset.y) * scale.y};
  if (!(HullArea(v.data(), n) > kMinArea)) {
    if (scale.x != 0 && scale.y != 0) ReportBadShape("an outline with an area");
    return nullptr;
  }
  b2Vec2 centre{0, 0};
  for (int i = 0; i < n; ++i) centre += v[i];
  centre *= 1.0f / static_cast<float>(n);
  float radius = 0;
  for (int i = 0; i < n; ++i) radius = std::max(radius, b2Distance(v[i], centre));
  if (!Fits({centre.x, centre.y}, radius)) return nullptr;
  b2PolygonShape shape;
  shape.Set(v.data(), n);
  def.shape = &shape;
  return body.CreateFixture(&def);
}

}  // namespace engine
