#pragma once
// Scene objects with bodies for the physics tests, and a journal of the contacts they report.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/PolygonCollider2D.h"
#include "platform/physics/Rigidbody2D.h"
#include "tests/support/HeadlessEngine.h"

namespace physics_test {

using namespace engine;

// Writes "Receiver<-Other" for every contact; the journal outlives destroyed receivers.
class ContactLog : public Behaviour<ContactLog> {
 public:
  std::vector<std::string>* journal = nullptr;
  void OnContact(const GameObjectPtr& other) override { journal->push_back(gameObject()->name + "<-" + other->name); }
};

enum class Shape { Circle, Box, Polygon };

struct BodyPlan {
  std::string name;
  Vector2 at{};
  Shape shape = Shape::Box;
  Vector2 size{1, 1};  // a circle's diameter is size.x; a polygon is a triangle in this box
  std::optional<RigidbodyType2D> body{};  // none: a collider alone, a static body
  bool trigger = false;
  float bounciness = 0;
  float friction = 0.4f;
  Vector2 velocity{};
  GameObject* parent = nullptr;
  bool active = true;
  bool grid = false;  // a grid circle (circles only; a trigger)
};

class PhysicsTest : public HeadlessEngineTest {
 protected:
  // Built while inactive, so the components go live with their settings in place.
  GameObjectPtr Make(const BodyPlan& s) {
    auto o = GameObject::Create(s.name, s.parent);
    o->SetActive(false);
    o->localPosition = s.at;
    if (s.body) {
      auto* rb = o->AddComponent<Rigidbody2D>();
      rb->bodyType = *s.body;
      rb->SetVelocity(s.velocity);
    }
    Collider2D* c = nullptr;
    switch (s.shape) {
      case Shape::Circle: {
        auto* circle = o->AddComponent<CircleCollider2D>();
        circle->radius = s.size.x / 2;
        circle->grid = s.grid;
        c = circle;
        break;
      }
      case Shape::Box: {
        auto* box = o->AddComponent<BoxCollider2D>();
        box->size = s.size;
        c = box;
        break;
      }
      case Shape::Polygon: {
        auto* polygon = o->AddComponent<PolygonCollider2D>();
        polygon->points = {{-s.size.x / 2, -s.size.y / 2}, {s.size.x / 2, -s.size.y / 2}, {0, s.size.y / 2}};
        c = polygon;
        break;
      }
    }
    c->isTrigger = s.trigger;
    c->bounciness = s.bounciness;
    c->friction = s.friction;
    o->AddComponent<ContactLog>()->journal = &journal;
    o->SetActive(s.active);
    return o;
  }

  // A ball as the game launches them: bouncy, frictionless, no drag.
  GameObjectPtr Ball(const std::string& name, Vector2 at, Vector2 velocity, float radius = 0.1f,
                     GameObject* parent = nullptr) {
    return Make({.name = name,
                 .at = at,
                 .shape = Shape::Circle,
                 .size = {2 * radius, 2 * radius},
                 .body = RigidbodyType2D::Dynamic,
                 .bounciness = 1,
                 .friction = 0,
                 .velocity = velocity,
                 .parent = parent});
  }

  int Count(const std::string& receiver, const std::string& other) const {
    return static_cast<int>(std::count(journal.begin(), journal.end(), receiver + "<-" + other));
  }

  static Rigidbody2D& Body(const GameObjectPtr& o) { return *o->GetComponent<Rigidbody2D>(); }

  std::vector<std::string> journal;
};

}  // namespace physics_test
