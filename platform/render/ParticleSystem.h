#pragma once
// A short burst: when the component starts, `count` particles fly out from the object's
// position and shrink and fade over `lifetime`. Particles live in world space, so moving or
// destroying the emitter's parent does not drag a burst that is already out.
#include <cstdint>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Sprite.h"
#include "platform/scene/Component.h"

namespace engine {

class ParticleSystem : public Behaviour<ParticleSystem> {
 public:
  struct Particle {
    Vector2 position, velocity;
    float age = 0, lifetime = 1;
    float sizeFactor = 1;  // per-particle variation of the size curve
    float spin = 0, rotation = 0;
  };

  static constexpr int kMaxCount = 1000;
  static constexpr float kMaxLifetime = 60;

  SpritePtr sprite;  // null draws a soft round spark
  int count = 24;
  float speed = 3.5f;     // world units per second at launch (each particle 40%..100% of it)
  float lifetime = 0.6f;  // seconds (each particle 60%..100% of it)
  float startSize = 0.22f, endSize = 0.0f;
  Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 0};
  float gravity = 0;      // world units per second², pulling down
  float damping = 2.5f;   // share of the speed lost per second, so a burst eases out
  float spread = 360;     // degrees around `direction`
  float direction = 90;   // degrees, 0 = right
  int sortingOrder = 20;
  bool additive = true;  // light adds up, so sparks glow where they cross
  bool playOnStart = true;
  // Destroys the object once the last particle is gone (of every ParticleSystem on it).
  bool destroyWhenDone = false;

  void Play();  // a new burst (adds to the particles still out)
  void Clear();
  bool IsAlive() const { return !state_.particles.empty(); }
  const std::vector<Particle>& Particles() const { return state_.particles; }
  // Interpolated appearance of a particle, for drawing.
  Color ColorOf(const Particle& p) const;
  float SizeOf(const Particle& p) const;

  void Start() override;
  void Update() override;
  void ReadFields(FieldReader& fields) override;

 private:
  float Next01();
  // What a burst has put out; a copy of the component starts with none of it.
  struct State {
    std::vector<Particle> particles;
    // Bursts draw from their own generator so effects never shift the game's random sequence.
    uint32_t seed = 0;
    bool burst = false;
    State() = default;
    State(const State&) {}
    State& operator=(const State&) { return *this; }
  };
  State state_;
};

}  // namespace engine
