#include "platform/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "platform/core/FramePacing.h"
#include "platform/core/Time.h"
#include "platform/render/RenderFields.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"

namespace engine {
REGISTER_COMPONENT(ParticleSystem);

namespace {
uint32_t nextSeed = 0x9E3779B9u;
}

float ParticleSystem::Next01() {
  // xorshift32: small, fast and the same on every machine.
  if (state_.seed == 0) {
    nextSeed = nextSeed * 1664525u + 1013904223u;
    // Xorshift never leaves zero, and zero also means unseeded here, so the low bit is forced on.
    state_.seed = nextSeed | 1u;
  }
  state_.seed ^= state_.seed << 13;
  state_.seed ^= state_.seed >> 17;
  state_.seed ^= state_.seed << 5;
  // The top 24 bits fit a float exactly, so the result is at least 0 and always below 1.
  return static_cast<float>(state_.seed >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::Play() {
  const Vector2 origin = gameObject()->Position().XY();
  const float deg = 3.14159265f / 180.0f;
  for (int i = 0; i < count; ++i) {
    Particle p;
    // Evenly spaced directions with a little jitter read as one burst, not a clump.
    float t = count > 1 ? (static_cast<float>(i) + Next01() * 0.8f) / static_cast<float>(count) : 0.5f;
    // With four particles, a spread of 360 and a direction of 90, slot 0 starts at -90 degrees and
    // slot 2 at 90, before jitter. A single particle has t = 0.5 and flies straight along the
    // direction.
    float angle = (direction + (t - 0.5f) * spread) * deg;
    float s = speed * (0.4f + 0.6f * Next01());
    p.position = origin;
    p.velocity = {std::cos(angle) * s, std::sin(angle) * s};
    // The lifetime field may be 0; the floor keeps the divisions in ColorOf() and SizeOf() valid.
    p.lifetime = std::max(0.01f, lifetime * (0.6f + 0.4f * Next01()));
    p.sizeFactor = 0.6f + 0.8f * Next01();
    p.spin = (Next01() - 0.5f) * 720.0f;
    p.rotation = Next01() * 360.0f;
    state_.particles.push_back(p);
  }
  state_.burst = true;
}

void ParticleSystem::Clear() { state_.particles.clear(); }

void ParticleSystem::Start() {
  if (playOnStart) Play();
}

void ParticleSystem::Update() {
  const float dt = Time::deltaTime();
  const float keep = std::max(0.0f, 1.0f - damping * dt);
  for (auto& p : state_.particles) {
    p.age += dt;
    p.velocity = p.velocity * keep;
    p.velocity.y -= gravity * dt;
    p.position = p.position + p.velocity * dt;
    p.rotation += p.spin * dt;
  }
  std::erase_if(state_.particles, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!state_.particles.empty()) FramePacing::RequestFrame();
  if (state_.burst && state_.particles.empty() && destroyWhenDone) {
    for (const auto& c : gameObject()->Components())
      if (auto* other = dynamic_cast<ParticleSystem*>(c.get()); other && other != this && other->IsAlive()) return;
    Destroy(gameObject());
  }
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  auto mix = [t](float a, float b) { return a + (b - a) * t; };
  return {mix(startColor.r, endColor.r), mix(startColor.g, endColor.g), mix(startColor.b, endColor.b),
          mix(startColor.a, endColor.a)};
}

float ParticleSystem::SizeOf(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  // Ease out: particles keep most of their size for a while, then vanish quickly.
  float e = 1.0f - (1.0f - t) * (1.0f - t);
  return (startSize + (endSize - startSize) * e) * p.sizeFactor;
}

void ParticleSystem::ReadFields(FieldReader& f) {
  ReadSprite(f, "sprite", sprite);
  // Every particle is simulated each frame, and a burst adds to those still out.
  f.Read("count", count, 0, kMaxCount);
  f.Read("speed", speed);
  f.Read("lifetime", lifetime, 0, kMaxLifetime);
  f.Read("startSize", startSize);
  f.Read("endSize", endSize);
  f.Read("startColor", startColor);
  // Given only a start colour, a burst fades out in that colour.
  if (f.Has("startColor") && !f.Has("endColor")) endColor = {startColor.r, startColor.g, startColor.b, 0};
  f.Read("endColor", endColor);
  f.Read("gravity", gravity);
  f.Read("damping", damping, 0, 1000);
  f.Read("spread", spread);
  f.Read("direction", direction);
  f.Read("sortingOrder", sortingOrder);
  f.Read("additive", additive);
  f.Read("playOnStart", playOnStart);
  f.Read("destroyWhenDone", destroyWhenDone);
}

}  // namespace engine
