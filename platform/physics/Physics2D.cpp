#include "platform/physics/Physics2D.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "platform/core/Log.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody2D.h"

namespace engine {
namespace {
// The most recently constructed world, or null.
Physics2D* current = nullptr;

// A value outside the enum also ends up dynamic.
b2BodyType ToBox2D(RigidbodyType2D type) {
  switch (type) {
    case RigidbodyType2D::Kinematic:
      return b2_kinematicBody;
    case RigidbodyType2D::Static:
      return b2_staticBody;
    case RigidbodyType2D::Dynamic:
      break;
  }
  return b2_dynamicBody;
}

bool FixturesOverlap(const b2Fixture* f, const b2Fixture* g) {
  // The layers that keep two fixtures apart in the step keep them apart here too.
  const b2Filter& ff = f->GetFilterData();
  const b2Filter& gf = g->GetFilterData();
  // Both sides must accept: with category 1 and mask 2 against category 2 and mask 4, f accepts g
  // but g refuses f, so they do not overlap.
  if (!(ff.maskBits & gf.categoryBits) || !(gf.maskBits & ff.categoryBits)) return false;
  const b2Shape* a = f->GetShape();
  const b2Shape* b = g->GetShape();
  const b2Transform& xa = f->GetBody()->GetTransform();
  const b2Transform& xb = g->GetBody()->GetTransform();
  // A chain shape has one child per edge, so each child of one shape is tried against each of the
  // other.
  for (int i = 0; i < a->GetChildCount(); ++i)
    for (int j = 0; j < b->GetChildCount(); ++j)
      if (b2TestOverlap(a, i, b, j, xa, xb)) return true;
  return false;
}

bool BodiesOverlap(const physics::Body& a, const physics::Body& b) {
  for (const b2Fixture* f = a.body->GetFixtureList(); f; f = f->GetNext())
    for (const b2Fixture* g = b.body->GetFixtureList(); g; g = g->GetNext())
      if (FixturesOverlap(f, g)) return true;
  return false;
}

bool NonDynamicAndEnabled(const physics::Body& b) {
  return b.body->IsEnabled() && b.body->GetType() != b2_dynamicBody;
}
}  // namespace

// ---- Physics2D ----

Physics2D::Physics2D() : impl_(std::make_unique<Impl>()) { current = this; }

Physics2D::~Physics2D() {
  // A world constructed later may have taken the place already; it must stay current.
  if (current == this) current = nullptr;
}

Physics2D* Physics2D::Current() { return current; }

Vector2 Physics2D::gravity() const {
  b2Vec2 g = impl_->world.GetGravity();
  return Vector2{g.x, g.y} / impl_->metersPerUnit;
}

void Physics2D::SetGravity(Vector2 g) {
  const float m = impl_->metersPerUnit;
  // Callers speak in units, Box2D in meters: at 0.01 meters per unit, 980 units/s² become 9.8
  // m/s².
  impl_->world.SetGravity({g.x * m, g.y * m});
  // Box2D leaves resting bodies asleep when gravity changes.
  for (b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext())
    if (b->GetType() == b2_dynamicBody) b->SetAwake(true);
}

std::optional<RaycastHit2D> Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance,
                                               uint32_t layers) const {
  const float length = direction.Magnitude();
  if (!(length > 0) || !(distance > 0) || !std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(distance))
    return std::nullopt;
  struct Nearest : b2RayCastCallback {
    uint32_t layers = 0;
    b2Fixture* fixture = nullptr;
    b2Vec2 point, normal;
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float t) override {
      if (f->IsSensor() || !(f->GetFilterData().categoryBits & layers)) return -1;  // look past it
      fixture = f;
      point = p;
      normal = n;
      fraction = t;
      return t;  // only nearer ones from now on
    }
  } nearest;
  nearest.layers = layers;
  const float m = impl_->metersPerUnit;
  const Vector2 end = origin + direction / length * distance;
  impl_->world.RayCast(&nearest, {origin.x * m, origin.y * m}, {end.x * m, end.y * m});
  if (!nearest.fixture) return std::nullopt;
  return RaycastHit2D{{nearest.point.x / m, nearest.point.y / m}, {nearest.normal.x, nearest.normal.y},
                      nearest.fraction * distance, physics::BodyOf(nearest.fixture)->object};
}

int Physics2D::BodyCount() const { return impl_->world.GetBodyCount(); }

bool Physics2D::Moving() const {
  for (const b2Body* b = impl_->world.GetBodyList(); b; b = b->GetNext()) {
    if (!b->IsEnabled() || !b->IsAwake() || b->GetType() == b2_staticBody) continue;
    if (b->GetType() == b2_dynamicBody || b->GetLinearVelocity() != b2Vec2_zero || b->GetAngularVelocity() != 0)
      return true;
  }
  return false;
}

float Physics2D::metersPerUnit() const { return impl_->metersPerUnit; }

void Physics2D::SetMetersPerUnit(float m) {
  // Written as a negation so that NaN, which fails each comparison, is refused too.
  if (!(m > 0) || !std::isfinite(m)) throw std::invalid_argument("metersPerUnit must be a finite number above 0");
  if (m == impl_->metersPerUnit) return;
  // Existing bodies hold positions and shapes already converted with the old factor.
  if (impl_->world.GetBodyCount() > 0)
    throw std::logic_error("metersPerUnit can change only while the physics world has no body");
  // Gravity is read in units under the old factor and stored again under the new one. Going from 1
  // to 0.1, a gravity of -10 is kept as -1 in Box2D and still reads as -10.
  const Vector2 g = gravity();
  impl_->metersPerUnit = m;
  SetGravity(g);
}

void Physics2D::Step(float dt) {
  if (!(dt > 0)) return;
  Impl& w = *impl_;
  int steps = static_cast<int>(std::ceil(dt / kMaxStep - 1e-4f));
  steps = std::clamp(steps, 1, kMaxSubSteps);
  const float h = std::min(dt / static_cast<float>(steps), kMaxStep);
  for (int i = 0; i < steps; ++i) {
    w.SyncBeforeStep();
    w.world.Step(h, kVelocityIterations, kPositionIterations);
    w.continuing.clear();
    w.WriteBackAfterStep();
    w.TrackNonDynamicOverlaps();
    w.TrackGridTouches();
    w.DeliverContacts();
  }
}

// ---- membership ----

Physics2D::Impl::Impl() { world.SetContactListener(this); }

Physics2D::Impl::~Impl() {
  // Components that outlive the world must not reach into it.
  for (auto& b : bodies) {
    if (b->rigidbody) {
      b->rigidbody->body_ = nullptr;
      b->rigidbody->world_ = nullptr;
    }
    for (Collider2D* c : b->colliders) {
      c->body_ = nullptr;
      c->world_ = nullptr;
      c->fixture_ = nullptr;
      c->onGrid_ = false;
    }
  }
  world.SetContactListener(nullptr);
}

bool Physics2D::Impl::Placeable(Vector3 position, float rotation) const {
  // The limit applies in meters: at 10 meters per unit, an object at 20000 units lies at 200000
  // meters and is refused.
  const float x = position.x * metersPerUnit, y = position.y * metersPerUnit;
  return std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= kMaxPositionMeters &&
         std::fabs(y) <= kMaxPositionMeters && std::isfinite(rotation) && std::fabs(rotation) <= kMaxRotationDegrees;
}

void Physics2D::Impl::ReportMisplaced(const GameObject& object) const {
  const Vector3 p = object.Position();
  Log::Error(object.Path() + ": its body is kept out of the physics world, which reaches " +
             std::to_string(static_cast<int>(kMaxPositionMeters)) + " meters from the origin (the object is at " +
             std::to_string(p.x) + ", " + std::to_string(p.y) + ", turned " + std::to_string(object.Rotation()) +
             " degrees)");
}

void Physics2D::Impl::RequireUnlocked() const {
  if (world.IsLocked()) throw std::logic_error("the physics world cannot change during its step");
}

physics::Body* Physics2D::Impl::Join(GameObject* object) {
  RequireUnlocked();
  // A Rigidbody2D and the colliders of one object all get the same record, whichever joins first.
  if (auto it = byObject.find(object); it != byObject.end()) return it->second;
  auto record = std::make_unique<physics::Body>();
  physics::Body* b = record.get();
  b->object = object;
  // Serials are handed out upward and not returned on Leave, so the pair key of a freed body does
  // not come back with the next one.
  b->serial = nextSerial++;
  b->position = object->Position();
  b->rotation = object->Rotation();
  b->scale = object->LossyScale();
  b->p = {b->position.x * metersPerUnit, b->position.y * metersPerUnit};
  b->angle = b->rotation / physics::kDegreesPerRadian;
  if (!Placeable(b->position, b->rotation)) {
    ReportMisplaced(*object);
    b->misplaced = true;
    // The body still has to be created, and Box2D asserts on a NaN position, so it waits disabled
    // at the origin.
    b->p = {0, 0};
    b->angle = 0;
  }

  b2BodyDef def;
  def.type = b2_staticBody;
  def.position = b->p;
  def.angle = b->angle;
  def.enabled = false;  // Refresh decides once the members are known
  // The way back from Box2D to the record, used by BodyOf. The record is held by unique_ptr, so
  // its address stays put when the vector grows.
  def.userData.pointer = reinterpret_cast<uintptr_t>(b);
  b->body = world.CreateBody(&def);
  bodies.push_back(std::move(record));
  byObject.emplace(object, b);
  return b;
}

void Physics2D::Impl::Leave(physics::Body* b) {
  RequireUnlocked();
  // The departing member must have detached itself from the record first. If others remain, the
  // body is only adjusted, for example to static when the Rigidbody2D went.
  if (b->rigidbody || !b->colliders.empty()) {
    Refresh(b);
    return;
  }
  // Overlaps hold plain pointers to records and must go before the record is freed.
  DropOverlapsOf(b);
  // The record must still exist here, because EndContact reads its serial to find the touch count.
  world.DestroyBody(b->body);  // ends its touching contacts through EndContact
  byObject.erase(b->object);
  auto it = std::find_if(bodies.begin(), bodies.end(), [b](const auto& r) { return r.get() == b; });
  if (it != bodies.end()) bodies.erase(it);
}

void Physics2D::Impl::Refresh(physics::Body* rec) {
  RequireUnlocked();
  b2Body* b = rec->body;
  Rigidbody2D* rb = rec->rigidbody;
  b2BodyType type = rb ? ToBox2D(rb->bodyType) : b2_staticBody;
  if (b->GetType() != type) {
    b->SetType(type);
    // A pair that Box2D handled while one side was dynamic may now need the separate overlap test.
    rec->moved = true;
  }
  if (rb) {
    b->SetGravityScale(rb->gravityScale);
    b->SetLinearDamping(rb->linearDrag);
    b->SetAngularDamping(rb->angularDrag);
    b->SetBullet(rb->bullet);
    b->SetFixedRotation(rb->fixedRotation);
    // Remembers what Box2D was given, so that later checks refresh only on a difference.
    rb->applied_ = rb->Wanted();
  }
  // Must follow SetType and SetFixedRotation, as both make Box2D recompute the mass from the
  // shapes.
  UpdateMass(rec);

  // With a Rigidbody2D its own state decides alone; without one, a single live collider is enough.
  bool enabled = rb ? rec->rigidbodyLive
                    : std::any_of(rec->colliders.begin(), rec->colliders.end(), [](Collider2D* c) { return c->live_; });
  enabled = enabled && !rec->misplaced;
  // Enabling asks for a fresh overlap test, while disabling forgets current overlaps, so a touch
  // found after enabling again is reported as new.
  if (enabled != b->IsEnabled()) {
    if (enabled)
      rec->moved = true;
    else
      DropOverlapsOf(rec);
    b->SetEnabled(enabled);
  }
}

void Physics2D::Impl::UpdateMass(physics::Body* rec) {
  Rigidbody2D* rb = rec->rigidbody;
  b2Body* b = rec->body;
  if (!rb || b->GetType() != b2_dynamicBody) return;
  // Shapes give the distribution, the Rigidbody2D the total.
  b2MassData data;
  b->GetMassData(&data);
  float mass = rb->mass > 0 ? rb->mass : 1.0f;
  if (data.mass == mass) return;
  // Inertia grows in proportion to mass for a given shape: shapes of mass 4 and inertia 2 under a
  // total of 1 give 0.5. A body without mass offers no ratio, so its inertia is left as it is.
  if (data.mass > 0) data.I *= mass / data.mass;
  data.mass = mass;
  b->SetMassData(&data);
}

void Physics2D::Impl::RebuildFixtures(physics::Body* rec, bool keepTouches) {
  if (keepTouches) {
    // A touch that goes on through a resize is not a new one.
    for (b2ContactEdge* e = rec->body->GetContactList(); e; e = e->next)
      if (e->contact->IsTouching()) continuing.insert(physics::PairKey(rec, physics::BodyOf(e->other)));
  }
  for (Collider2D* c : rec->colliders)
    if (c->live_) {
      c->Unbuild();
      c->Build(rec->scale.XY());
    }
  // New fixtures can make Box2D recompute the mass from the shapes, so the Rigidbody2D's total is
  // put back.
  UpdateMass(rec);
  rec->moved = true;
  // A body resting asleep would not notice that its new size touches something.
  if (rec->body->GetType() != b2_staticBody) rec->body->SetAwake(true);
}

// ---- the step ----

void Physics2D::Impl::SyncBeforeStep() {
  for (auto& r : bodies) {
    physics::Body* rec = r.get();
    b2Body* b = rec->body;
    GameObject* o = rec->object;
    if (rec->misplaced) {
      if (!Placeable(o->Position(), o->Rotation())) continue;
      rec->misplaced = false;
      // NaN is unequal to any position, so the comparison further down is certain to fire.
      rec->position = {std::nanf(""), 0, 0};  // placed below, whether or not it moved meanwhile
      Refresh(rec);
      Log::Info(o->Path() + " is back within the physics world's reach");
    } else if (b->IsEnabled() && !Placeable(o->Position(), o->Rotation())) {
      // Logged once per excursion: from the next step on, the branch above skips the body silently
      // until it can be placed.
      ReportMisplaced(*o);
      rec->misplaced = true;
      Refresh(rec);
      continue;
    }
    // Moves made while disabled are not lost, because the stored transform stays old and the
    // difference shows once the body is enabled.
    if (!b->IsEnabled()) continue;
    if (Rigidbody2D* rb = rec->rigidbody; rb && rb->Wanted() != rb->applied_) Refresh(rec);

    Vector3 scale = o->LossyScale();
    bool reshape = scale != rec->scale;
    // Scale is built into the fixtures, so a new scale or a changed live collider means building
    // them again.
    for (size_t i = 0; !reshape && i < rec->colliders.size(); ++i)
      reshape = rec->colliders[i]->live_ && rec->colliders[i]->Changed();
    if (reshape) {
      rec->scale = scale;
      RebuildFixtures(rec, true);
    }

    Vector3 position = o->Position();
    float rotation = o->Rotation();
    // WriteBackAfterStep stores what it wrote, so motion from the step is no difference here; only
    // a move by code teleports the body.
    if (position != rec->position || rotation != rec->rotation) {
      rec->position = position;
      rec->rotation = rotation;
      rec->p = {position.x * metersPerUnit, position.y * metersPerUnit};
      rec->angle = rotation / physics::kDegreesPerRadian;
      b->SetTransform(rec->p, rec->angle);
      b->SetAwake(true);
      rec->moved = true;
    }
  }
}

void Physics2D::Impl::WriteBackAfterStep() {
  movedNonDynamic.clear();
  for (auto& r : bodies) {
    physics::Body* rec = r.get();
    b2Body* b = rec->body;
    if (!b->IsEnabled()) continue;
    b2BodyType type = b->GetType();
    if (type == b2_staticBody) {
      // The step does not move static bodies, so nothing is written back; they matter here only if
      // placed, enabled or reshaped.
      if (rec->moved) movedNonDynamic.push_back(rec);
      continue;
    }
    if (type == b2_kinematicBody) {
      // A kinematic body with any velocity counts as moved in each step, so its overlaps are
      // tested again.
      if (b->GetLinearVelocity() != b2Vec2_zero || b->GetAngularVelocity() != 0) rec->moved = true;
      if (rec->moved) movedNonDynamic.push_back(rec);
    } else if (!b->IsAwake()) {
      continue;
    }

    const b2Transform& xf = b->GetTransform();
    GameObject* o = rec->object;
    GameObject* parent = o->Parent();
    if (xf.p != rec->p) {
      rec->p = xf.p;
      // Box2D knows no depth, so z keeps the object's last value. At 0.5 meters per unit, 2 meters
      // become 4 units.
      Vector3 world{xf.p.x / metersPerUnit, xf.p.y / metersPerUnit, rec->position.z};
      o->SetPosition(world);
      // Read back under a parent, so rounding there is not taken for a move by code.
      rec->position = parent ? o->Position() : world;
    }
    float angle = b->GetAngle();
    if (angle != rec->angle) {
      rec->angle = angle;
      float degrees = angle * physics::kDegreesPerRadian;
      // The body's angle is a world angle: 90 degrees under a parent turned by 30 are stored as a
      // local 60.
      o->localRotation = parent ? degrees - parent->Rotation() : degrees;
      rec->rotation = parent ? o->Rotation() : degrees;
    }
  }
}

void Physics2D::Impl::TrackNonDynamicOverlaps() {
  // Box2D never pairs two non-dynamic bodies, yet a block moved onto the bottom edge must touch it.
  if (!overlaps.empty()) {
    std::erase_if(overlaps, [this](const Overlap& o) {
      // Old overlaps are checked before new ones are sought. A pair in which neither side moved
      // cannot have changed, and one that still overlaps keeps its key and so is not reported
      // again.
      if (!o.a->moved && !o.b->moved) return false;
      if (NonDynamicAndEnabled(*o.a) && NonDynamicAndEnabled(*o.b) && BodiesOverlap(*o.a, *o.b)) return false;
      overlapKeys.erase(physics::PairKey(o.a, o.b));
      return true;
    });
  }
  for (physics::Body* a : movedNonDynamic) {
    for (b2Fixture* f = a->body->GetFixtureList(); f; f = f->GetNext()) {
      for (int child = 0; child < f->GetShape()->GetChildCount(); ++child) {
        queryHits.clear();
        // This compares bounding boxes only; FixturesOverlap below tests the actual shapes.
        world.QueryAABB(this, f->GetAABB(child));
        for (b2Fixture* g : queryHits) {
          physics::Body* b = physics::BodyOf(g);
          // Pairs with a dynamic body are reported by Box2D through BeginContact.
          if (b == a || b->body->GetType() == b2_dynamicBody) continue;
          uint64_t key = physics::PairKey(a, b);
          // The key ignores order, so when both bodies moved, the second search finds the pair
          // already known. Several fixtures also make one overlap.
          if (overlapKeys.count(key) || !FixturesOverlap(f, g)) continue;
          overlapKeys.insert(key);
          overlaps.push_back({a, b});
          Queue(a, b);
        }
      }
    }
  }
  // Cleared only now, since the check of old overlaps above needs the flags of both sides.
  for (physics::Body* a : movedNonDynamic) a->moved = false;
}

bool Physics2D::Impl::ReportFixture(b2Fixture* fixture) {
  queryHits.push_back(fixture);
  // True tells Box2D to go on with the query.
  return true;
}

void Physics2D::Impl::DropOverlapsOf(const physics::Body* body) {
  std::erase_if(overlaps, [&](const Overlap& o) {
    if (o.a != body && o.b != body) return false;
    overlapKeys.erase(physics::PairKey(o.a, o.b));
    return true;
  });
}

// ---- contacts ----

void Physics2D::Impl::BeginContact(b2Contact* contact) {
  physics::Body* a = physics::BodyOf(contact->GetFixtureA());
  physics::Body* b = physics::BodyOf(contact->GetFixtureB());
  if (a == b) return;
  uint64_t key = physics::PairKey(a, b);
  if (++touching[key] == 1 && !continuing.erase(key) && !GridTouching(key)) Queue(a, b);
}

void Physics2D::Impl::EndContact(b2Contact* contact) {
  physics::Body* a = physics::BodyOf(contact->GetFixtureA());
  physics::Body* b = physics::BodyOf(contact->GetFixtureB());
  auto it = touching.find(physics::PairKey(a, b));
  // Going from 2 to 1 the bodies still touch; at 0 the entry goes, so the next begin is a new
  // touch.
  if (it != touching.end() && --it->second <= 0) touching.erase(it);
}

void Physics2D::Impl::Queue(physics::Body* a, physics::Body* b) {
  // Shared pointers keep both objects in memory until delivery, even if a component called earlier
  // destroys one.
  pending.push_back({a->object->shared_from_this(), b->object->shared_from_this()});
}

void Physics2D::Impl::DeliverContacts() {
  if (pending.empty()) return;
  delivering.swap(pending);
  auto notify = [this](GameObject& receiver, const GameObjectPtr& other) {
    receivers.clear();
    // The calls run over a copy of the list, since OnContact may add components; those added do
    // not hear of this contact.
    for (const auto& c : receiver.Components()) receivers.push_back(c.get());
    for (Component* c : receivers) {
      // A receiver destroyed by an earlier call has freed its components.
      if (receiver.IsDestroyed()) return;
      // Asked right before each call, so a component switched off by an earlier receiver is
      // skipped.
      if (!c->IsActiveAndEnabled()) continue;
      try {
        c->OnContact(other);
      } catch (const std::exception& e) {
        // One failing component does not keep the others from hearing of the contact.
        Log::Error("OnContact of " + receiver.name + ": " + e.what());
      }
    }
  };
  for (const Contact& c : delivering) {
    if (c.a->IsDestroyed() || c.b->IsDestroyed()) continue;
    notify(*c.a, c.b);
    // The components of the first object may have destroyed either one.
    if (c.a->IsDestroyed() || c.b->IsDestroyed()) continue;
    notify(*c.b, c.a);
  }
  delivering.clear();
}

}  // namespace engine
