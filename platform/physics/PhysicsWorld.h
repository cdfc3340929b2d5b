#pragma once
// Inside the physics layer only: the Box2D world, one body per scene object, and the contact
// bookkeeping. Components reach it through their Physics2D; nothing else includes this.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <box2d/box2d.h>

#include "platform/physics/Physics2D.h"
#include "platform/scene/GameObject.h"

namespace engine {

class Rigidbody2D;
class Collider2D;

namespace physics {

constexpr float kDegreesPerRadian = 57.29577951308232f;

// The body of one scene object: its Rigidbody2D (if any) and its colliders share it.
struct Body {
  GameObject* object = nullptr;
  b2Body* body = nullptr;
  Rigidbody2D* rigidbody = nullptr;
  bool rigidbodyLive = false;
  std::vector<Collider2D*> colliders;  // joined ones, live or not, in joining order
  uint32_t serial = 0;                 // creation order: keys and orders pairs deterministically
  size_t index = 0;                    // place in World::bodies
  // The object's world transform as the body last saw it; a difference is a move by code.
  Vector3 position;
  float rotation = 0;
  Vector3 scale;
  // The body's transform (in Box2D's meters) as the object last saw it; a difference is a move
  // by the step.
  b2Vec2 p{0, 0};
  float angle = 0;
  bool moved = true;  // placed, enabled or reshaped since the last overlap test
  // Its object stands where Box2D cannot follow (see Physics2D::Impl::Placeable): the body is
  // kept out of the world until the object comes back.
  bool misplaced = false;
};

inline Body* BodyOf(b2Body* b) { return reinterpret_cast<Body*>(b->GetUserData().pointer); }
inline Body* BodyOf(b2Fixture* f) { return BodyOf(f->GetBody()); }

inline uint64_t PairKey(const Body* a, const Body* b) {
  uint32_t lo = a->serial < b->serial ? a->serial : b->serial;
  uint32_t hi = a->serial < b->serial ? b->serial : a->serial;
  return (uint64_t{lo} << 32) | hi;
}

}  // namespace physics

struct Physics2D::Impl : b2ContactListener, b2QueryCallback {
  Impl();
  ~Impl() override;

  // Membership of components; the body lives while at least one member remains.
  physics::Body* Join(GameObject* object);
  void Leave(physics::Body* body);
  // Applies the Rigidbody2D settings (or static) and whether the body takes part.
  void Refresh(physics::Body* body);
  void UpdateMass(physics::Body* body);
  // keepTouches: touches that go on through the rebuild are not reported again.
  void RebuildFixtures(physics::Body* body, bool keepTouches);
  void RequireUnlocked() const;

  void SyncBeforeStep();
  void WriteBackAfterStep();
  void TrackNonDynamicOverlaps();
  // Grid circles (CircleCollider2D::grid) that began to overlap in this step are queued.
  void TrackGridTouches();
  bool GridTouching(uint64_t key) const;
  void DeliverContacts();

  // b2ContactListener: only bookkeeping here, never a change to the world.
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  // b2QueryCallback for the overlap tests of moved non-dynamic bodies.
  bool ReportFixture(b2Fixture* fixture) override;

  // Whether Box2D can take a body at this world place and rotation: its assertions stop the
  // program on a NaN, and far out a float no longer tells its contacts apart.
  bool Placeable(Vector3 position, float rotation) const;
  void ReportMisplaced(const GameObject& object) const;
  static constexpr float kMaxPositionMeters = 1e5f;
  static constexpr float kMaxRotationDegrees = 1e7f;

  void Queue(physics::Body* a, physics::Body* b);
  void DropOverlapsOf(const physics::Body* body);

  b2World world{b2Vec2(0, 0)};
  float metersPerUnit = 1;
  std::vector<std::unique_ptr<physics::Body>> bodies;
  std::unordered_map<const GameObject*, physics::Body*> byObject;
  uint32_t nextSerial = 1;

  // Touching fixture pairs per object pair, so several fixtures make one touch.
  std::unordered_map<uint64_t, int> touching;
  // Pairs whose fixtures were rebuilt while touching; their next begin is not a new touch.
  std::unordered_set<uint64_t> continuing;

  struct Contact {
    GameObjectPtr a, b;
  };
  std::vector<Contact> pending;
  std::vector<Contact> delivering;
  std::vector<Component*> receivers;

  struct Overlap {
    physics::Body* a;
    physics::Body* b;
  };
  std::vector<Overlap> overlaps;  // non-dynamic pairs currently in touch
  std::unordered_set<uint64_t> overlapKeys;
  std::vector<physics::Body*> movedNonDynamic;
  std::vector<b2Fixture*> queryHits;

  // Live grid circles, and the body pairs whose grid circles overlap (sorted keys).
  std::vector<Collider2D*> gridCircles;
  std::vector<uint64_t> gridTouching;
  struct GridEntry {
    uint64_t cell;
    uint32_t circle;  // index into gridPlaces
  };
  struct GridPlace {
    b2Vec2 centre;
    float radius;
    Collider2D* collider;
  };
  struct GridPair {
    uint64_t key;
    physics::Body* a;
    physics::Body* b;
  };
  std::vector<GridPlace> gridPlaces;
  std::vector<GridEntry> gridCells;
  std::vector<GridPair> gridPairs;
  std::vector<uint64_t> gridKeys;
};

}  // namespace engine
