// The touches of grid circles: each step their world centres go into a uniform grid whose cells
// are as wide as the largest circle, so that two circles that overlap lie in the same or in
// neighbouring cells; only those are compared.
#include <algorithm>
#include <cmath>

#include "platform/physics/Collider2D.h"
#include "platform/physics/PhysicsWorld.h"

namespace engine {
namespace {
// Ordered as (x, y) are, so that a column of neighbouring cells is one range of keys.
uint64_t CellKey(int64_t x, int64_t y) {
  constexpr int64_t kBias = int64_t{1} << 31;
  return (static_cast<uint64_t>(std::clamp<int64_t>(x + kBias, 0, 0xFFFFFFFF)) << 32) |
         static_cast<uint64_t>(std::clamp<int64_t>(y + kBias, 0, 0xFFFFFFFF));
}
}  // namespace

bool Physics2D::Impl::GridTouching(uint64_t key) const {
  return std::binary_search(gridTouching.begin(), gridTouching.end(), key);
}

void Physics2D::Impl::TrackGridTouches() {
  gridPlaces.clear();
  float widest = 0;
  for (Collider2D* c : gridCircles) {
    const b2Body* b = c->body_->body;
    if (!b->IsEnabled()) continue;
    const b2Vec2 centre = b2Mul(b->GetTransform(), b2Vec2(c->gridCentre_.x, c->gridCentre_.y));
    gridPlaces.push_back({centre, c->gridRadius_, c});
    widest = std::max(widest, 2 * c->gridRadius_);
  }
  gridPairs.clear();
  if (gridPlaces.size() >= 2 && widest > 0) {
    gridCells.clear();
    for (uint32_t i = 0; i < gridPlaces.size(); ++i) {
      const b2Vec2 p = gridPlaces[i].centre;
      gridCells.push_back({CellKey(static_cast<int64_t>(std::floor(p.x / widest)), static_cast<int64_t>(std::floor(p.y / widest))), i});
    }
    std::sort(gridCells.begin(), gridCells.end(),
              [](const GridEntry& a, const GridEntry& b) { return a.cell != b.cell ? a.cell < b.cell : a.circle < b.circle; });
    auto meet = [&](const GridPlace& p, const GridPlace& q) {
      const Collider2D::Surface& s = p.collider->built_;
      const Collider2D::Surface& t = q.collider->built_;
      if (p.collider->body_ == q.collider->body_) return;
      if (!(s.contactLayers & Collider2D::LayerBit(t.layer)) || !(t.contactLayers & Collider2D::LayerBit(s.layer))) return;
      const float reach = p.radius + q.radius;
      if (b2DistanceSquared(p.centre, q.centre) >= reach * reach) return;
      physics::Body* a = p.collider->body_;
      physics::Body* b = q.collider->body_;
      gridPairs.push_back({physics::PairKey(a, b), a, b});
    };
    for (size_t i = 0; i < gridCells.size(); ++i) {
      const GridPlace& p = gridPlaces[gridCells[i].circle];
      const b2Vec2 c = p.centre;
      const int64_t x = static_cast<int64_t>(std::floor(c.x / widest)), y = static_cast<int64_t>(std::floor(c.y / widest));
      // The circles after it in its own cell and the cell above, then the three cells of the next
      // column; the other four neighbours see it from their side.
      for (size_t j = i + 1; j < gridCells.size() && gridCells[j].cell <= CellKey(x, y + 1); ++j)
        meet(p, gridPlaces[gridCells[j].circle]);
      const uint64_t last = CellKey(x + 1, y + 1);
      auto from = std::lower_bound(gridCells.begin() + static_cast<std::ptrdiff_t>(i), gridCells.end(), CellKey(x + 1, y - 1),
                                   [](const GridEntry& e, uint64_t k) { return e.cell < k; });
      for (; from != gridCells.end() && from->cell <= last; ++from) meet(p, gridPlaces[from->circle]);
    }
  }
  // Reported in the order of the bodies' creation, whatever the grid's order.
  std::sort(gridPairs.begin(), gridPairs.end(), [](const GridPair& a, const GridPair& b) { return a.key < b.key; });
  gridKeys.clear();
  for (const GridPair& pair : gridPairs) {
    if (!gridKeys.empty() && gridKeys.back() == pair.key) continue;
    gridKeys.push_back(pair.key);
    // A touch through their fixtures as well is one touch.
    if (!GridTouching(pair.key) && !touching.count(pair.key)) {
      if (pair.a->serial < pair.b->serial) Queue(pair.a, pair.b);
      else Queue(pair.b, pair.a);
    }
  }
  gridTouching.swap(gridKeys);
}

}  // namespace engine
