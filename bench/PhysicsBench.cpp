// The load we design for: 300 balls in flight and 150 blocks, one frame at a time.
//   BM_SceneFrame  one headless engine frame of that scene, built from components
//   BM_LayerStep   Physics2D::Step of the same scene: the physics layer without the scene
//   BM_Box2DStep   the bare b2World::Step of the same bodies built directly with Box2D
// The layer's world and the bare one are built in the same order with the same settings, so
// they simulate bit for bit the same; the scene benchmark checks that before it measures.
#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include "platform/app/Engine.h"
#include "platform/app/HeadlessBackend.h"
#include "platform/core/Log.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/Physics2D.h"
#include "platform/physics/Rigidbody2D.h"

namespace {

using namespace engine;

constexpr float kDt = 1.0f / 60.0f;
constexpr float kHalfWidth = 2.8f, kHalfHeight = 5.0f, kWall = 0.2f;
constexpr float kRadius = 0.07f, kSpeed = 8.0f, kBlock = 0.4f;
constexpr size_t kBalls = 300;
constexpr int kBlockColumns = 10, kBlockRows = 15;
// As the physics layer sets them for bouncy fixtures and for the Rigidbody2D's mass.
constexpr float kRestitutionThreshold = 0.01f, kBallMass = 1.0f;

struct Placement {
  b2Vec2 at, size, velocity;
};

struct Layout {
  std::vector<Placement> walls, blocks, balls;
};

const Layout& TheLayout() {
  static const Layout layout = [] {
    Layout l;
    l.walls = {{{-kHalfWidth - kWall / 2, 0}, {kWall, 2 * kHalfHeight + 2 * kWall}, {}},
               {{kHalfWidth + kWall / 2, 0}, {kWall, 2 * kHalfHeight + 2 * kWall}, {}},
               {{0, -kHalfHeight - kWall / 2}, {2 * kHalfWidth, kWall}, {}},
               {{0, kHalfHeight + kWall / 2}, {2 * kHalfWidth, kWall}, {}}};
    // The upper two thirds, with gaps between the columns a little wider than a ball.
    for (int r = 0; r < kBlockRows; ++r)
      for (int c = 0; c < kBlockColumns; ++c)
        l.blocks.push_back({{-2.52f + 0.56f * c, 4.6f - 0.45f * r}, {kBlock, kBlock}, {}});
    // Balls scattered over the free space, none touching a block or another ball.
    std::mt19937 random(42);
    std::uniform_real_distribution<float> x(-kHalfWidth + kRadius, kHalfWidth - kRadius);
    std::uniform_real_distribution<float> y(-kHalfHeight + kRadius, kHalfHeight - kRadius);
    std::uniform_real_distribution<float> angle(0, 6.2831853f);
    auto clear = [&](b2Vec2 p) {
      constexpr float reach = kBlock / 2 + kRadius + 0.005f, apart = 2 * kRadius + 0.02f;
      for (const auto& b : l.blocks)
        if (std::abs(p.x - b.at.x) < reach && std::abs(p.y - b.at.y) < reach) return false;
      for (const auto& b : l.balls)
        if (b2DistanceSquared(p, b.at) < apart * apart) return false;
      return true;
    };
    for (int attempts = 0; l.balls.size() < kBalls; ++attempts) {
      if (attempts > 1000000) throw std::logic_error("no room for the balls");
      b2Vec2 p{x(random), y(random)};
      float a = angle(random);
      if (clear(p)) l.balls.push_back({p, {}, {kSpeed * std::cos(a), kSpeed * std::sin(a)}});
    }
    return l;
  }();
  return layout;
}

// ---- the scene, through the engine's components ----

struct SceneWorld {
  SceneWorld() {
    Log::SetEcho(false);
    const Layout& l = TheLayout();
    area = GameObject::Create("GameArea");
    auto add = [&](const char* name, const Placement& p, bool ball) {
      auto o = GameObject::Create(name, area.get());
      o->SetActive(false);  // goes live with its settings in place
      o->localPosition = {p.at.x, p.at.y, 0};
      if (ball) {
        auto* rb = o->AddComponent<Rigidbody2D>();
        rb->mass = kBallMass;
        rb->SetVelocity({p.velocity.x, p.velocity.y});
        auto* c = o->AddComponent<CircleCollider2D>();
        c->radius = kRadius;
        c->bounciness = 1;
        c->friction = 0;
        balls.push_back(o);
      } else {
        o->AddComponent<BoxCollider2D>()->size = {p.size.x, p.size.y};
      }
      o->SetActive(true);
    };
    for (const auto& w : l.walls) add("Wall", w, false);
    for (const auto& b : l.blocks) add("Block", b, false);
    for (const auto& b : l.balls) add("Ball", b, true);
  }
  Engine engine{std::make_unique<HeadlessBackend>(1080, 1920)};
  GameObjectPtr area;
  std::vector<GameObjectPtr> balls;
};

// ---- the same bodies, straight into Box2D ----

struct BareWorld {
  BareWorld() {
    const Layout& l = TheLayout();
    auto add = [&](const Placement& p, bool ball) {
      b2BodyDef def;
      def.type = ball ? b2_dynamicBody : b2_staticBody;
      def.position = p.at;
      b2Body* body = world.CreateBody(&def);
      b2FixtureDef fd;
      fd.density = 1;
      b2CircleShape circle;
      b2PolygonShape box;
      if (ball) {
        circle.m_radius = kRadius;
        fd.shape = &circle;
        fd.friction = 0;
        fd.restitution = 1;
        fd.restitutionThreshold = kRestitutionThreshold;
      } else {
        box.SetAsBox(p.size.x / 2, p.size.y / 2, {0, 0}, 0);
        fd.shape = &box;
        fd.friction = 0.4f;
      }
      body->CreateFixture(&fd);
      if (ball) {
        b2MassData m;
        body->GetMassData(&m);
        m.I *= kBallMass / m.mass;
        m.mass = kBallMass;
        body->SetMassData(&m);
        body->SetLinearVelocity(p.velocity);
        balls.push_back(body);
      }
    };
    for (const auto& w : l.walls) add(w, false);
    for (const auto& b : l.blocks) add(b, false);
    for (const auto& b : l.balls) add(b, true);
  }
  void Step() { world.Step(kDt, Physics2D::kVelocityIterations, Physics2D::kPositionIterations); }
  b2World world{b2Vec2(0, 0)};
  std::vector<b2Body*> balls;
};

// Restitution 1 among crowds of balls gains energy in Box2D, so the load grows the longer it
// runs; every benchmark measures the same window of frames from the same start instead.
constexpr int kWindow = 120;
constexpr int kWindows = 3;

// At the end of a window, every ball is where the bare world has it.
bool SameWorkAsBare() {
  BareWorld bare;
  for (int i = 0; i < kWindow; ++i) bare.Step();
  SceneWorld scene;
  for (int i = 0; i < kWindow; ++i) scene.engine.Frame(kDt);
  for (size_t i = 0; i < bare.balls.size(); ++i) {
    Vector3 p = scene.balls[i]->Position();
    if (p.x != bare.balls[i]->GetPosition().x || p.y != bare.balls[i]->GetPosition().y) return false;
  }
  return true;
}

template <class World, class Advance>
void Measure(benchmark::State& state, Advance advance) {
  auto world = std::make_unique<World>();
  int frame = 0;
  for (auto _ : state) {
    if (frame++ == kWindow) {
      state.PauseTiming();
      world.reset();  // the old scene leaves before the new one is made current
      world = std::make_unique<World>();
      frame = 1;
      state.ResumeTiming();
    }
    advance(*world);
  }
}

void PeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_kB"] = static_cast<double>(usage.ru_maxrss);
}

void BM_SceneFrame(benchmark::State& state) {
  if (!SameWorkAsBare()) {
    state.SkipWithError("the layer's world does not simulate what the bare world does");
    return;
  }
  Measure<SceneWorld>(state, [](SceneWorld& w) { w.engine.Frame(kDt); });
  PeakMemory(state);
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMicrosecond)->Iterations(kWindow * kWindows);

void BM_LayerStep(benchmark::State& state) {
  Measure<SceneWorld>(state, [](SceneWorld& w) { w.engine.Physics().Step(kDt); });
}
BENCHMARK(BM_LayerStep)->Unit(benchmark::kMicrosecond)->Iterations(kWindow * kWindows);

void BM_Box2DStep(benchmark::State& state) {
  Measure<BareWorld>(state, [](BareWorld& w) { w.Step(); });
  BareWorld end;
  double speed = 0;
  for (int i = 0; i < kWindow; ++i) end.Step();
  for (b2Body* b : end.balls) speed += b->GetLinearVelocity().Length();
  state.counters["mean_speed_at_window_end"] = speed / end.balls.size();
}
BENCHMARK(BM_Box2DStep)->Unit(benchmark::kMicrosecond)->Iterations(kWindow * kWindows);

}  // namespace
