/*
 * Keeps the points of lines and trails and runs the particle simulation, leaving the drawing to
 * whoever walks the enabled lists. Trails and particles advance in LateUpdate: each first ages and
 * drops what is old, then adds what is new. A particle system has two flags, one for emitting and
 * one for playing, and the second outlasts the first until the last particle has died. Size,
 * colour and world position are worked out from a particle when asked for, not stored.
 */
#include "engine/render/Effects.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/Fields.h"
#include "engine/core/Time.h"
#include "engine/render/EnabledList.h"
#include "engine/scene/GameObject.h"

namespace engine {

namespace {
// The numbers in both tables must follow the order of the enum values they name.
constexpr EnumName kShapes[] = {{0, "Sphere"}, {1, "Cone"}};
constexpr EnumName kSpaces[] = {{0, "Local"}, {1, "World"}};
constexpr float kGravity = -9.81f;
}  // namespace
std::span<const EnumName> DescribeEnum(ParticleShapeType) { return kShapes; }
std::span<const EnumName> DescribeEnum(SimulationSpace) { return kSpaces; }

// ---- LineRenderer ------------------------------------------------------------

ZV_DEFINE_TYPE(LineRenderer)
void LineRenderer::Describe(Fields<LineRenderer>& f) {
  f.Field("positions", &LineRenderer::positions)
      .Field("startWidth", &LineRenderer::startWidth)
      .Field("endWidth", &LineRenderer::endWidth)
      .Field("startColor", &LineRenderer::startColor)
      .Field("endColor", &LineRenderer::endColor)
      .Field("useWorldSpace", &LineRenderer::useWorldSpace);
}

// Grows the list when needed: with 2 points, setting index 4 makes 5, and points 2 and 3 hold the
// default Vector3. Negative indices are ignored.
void LineRenderer::SetPosition(int index, Vector3 p) {
  if (index < 0) return;
  if (index >= positionCount()) positions.resize(static_cast<std::size_t>(index) + 1);
  positions[static_cast<std::size_t>(index)] = p;
}

std::vector<Vector3> LineRenderer::WorldPositions() const {
  if (useWorldSpace) return positions;
  std::vector<Vector3> out;
  out.reserve(positions.size());
  for (Vector3 p : positions) out.push_back(transform()->TransformPoint(p));
  return out;
}

void LineRenderer::OnEnable() { AddEnabled(this); }
void LineRenderer::OnDisable() { RemoveEnabled(this); }

// ---- TrailRenderer -----------------------------------------------------------

ZV_DEFINE_TYPE(TrailRenderer)
void TrailRenderer::Describe(Fields<TrailRenderer>& f) {
  f.Field("time", &TrailRenderer::time)
      .Field("startWidth", &TrailRenderer::startWidth)
      .Field("endWidth", &TrailRenderer::endWidth)
      .Field("startColor", &TrailRenderer::startColor)
      .Field("endColor", &TrailRenderer::endColor)
      .Field("minVertexDistance", &TrailRenderer::minVertexDistance)
      .Field("emitting", &TrailRenderer::emitting);
}

void TrailRenderer::OnEnable() { AddEnabled(this); }
void TrailRenderer::OnDisable() { RemoveEnabled(this); }

// Births are stamped with the trail's own clock, which advances only here. With a time of 0.5 and
// the clock at 2.0, points born before 1.5 go.
void TrailRenderer::LateUpdate() {
  clock_ += Time::deltaTime();
  double oldest = clock_ - time;
  std::erase_if(points_, [&](const Point& p) { return p.born < oldest; });
  // Tested after the removal, so a trail that stops emitting still shrinks away.
  if (!emitting) return;
  // A point each time the object has moved far enough; the renderer draws
  // the last stretch to where the object is now.
  Vector3 here = transform()->position();
  // An empty trail takes a point at once, whatever the distance.
  if (points_.empty() || Vector3::Distance(points_.back().position, here) >= minVertexDistance) {
    points_.push_back({here, clock_});
  }
}

// ---- ParticleSystem ----------------------------------------------------------

void ParticleBurst::Describe(Fields<ParticleBurst>& f) {
  f.Field("time", &ParticleBurst::time).Field("count", &ParticleBurst::count);
}
void ParticleEmission::Describe(Fields<ParticleEmission>& f) {
  f.Field("rateOverTime", &ParticleEmission::rateOverTime).Field("bursts", &ParticleEmission::bursts);
}
void ParticleShape::Describe(Fields<ParticleShape>& f) {
  f.Field("shapeType", &ParticleShape::shapeType).Field("angle", &ParticleShape::angle).Field("radius", &ParticleShape::radius);
}
void FloatOverLifetime::Describe(Fields<FloatOverLifetime>& f) {
  f.Field("start", &FloatOverLifetime::start).Field("end", &FloatOverLifetime::end);
}
void ColorOverLifetime::Describe(Fields<ColorOverLifetime>& f) {
  f.Field("start", &ColorOverLifetime::start).Field("end", &ColorOverLifetime::end);
}

ZV_DEFINE_TYPE(ParticleSystem)
void ParticleSystem::Describe(Fields<ParticleSystem>& f) {
  f.Field("duration", &ParticleSystem::duration)
      .Field("loop", &ParticleSystem::loop)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("startSpeed", &ParticleSystem::startSpeed)
      .Field("startSize", &ParticleSystem::startSize)
      .Field("startColor", &ParticleSystem::startColor)
      .Field("gravityModifier", &ParticleSystem::gravityModifier)
      .Field("maxParticles", &ParticleSystem::maxParticles)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Field("simulationSpace", &ParticleSystem::simulationSpace)
      .Field("emission", &ParticleSystem::emission)
      .Field("shape", &ParticleSystem::shape)
      .Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime)
      .Field("colorOverLifetime", &ParticleSystem::colorOverLifetime);
}

void ParticleSystem::Awake() {
  // Each system draws its own numbers, so effects do not shift the game's random sequence.
  static std::atomic<std::uint32_t> seeds{0x9e3779b9u};
  // The low bit keeps the state from being zero, which this generator could never leave. A seed
  // set before Awake is overwritten here.
  rng_ = seeds.fetch_add(0x6d2b79f5u) | 1u;
  if (playOnAwake) Play();
}

void ParticleSystem::OnEnable() { AddEnabled(this); }
void ParticleSystem::OnDisable() { RemoveEnabled(this); }

// A xorshift step whose top 24 bits are divided by 2^24. That many bits fit a float exactly, so
// the result is at least 0 and stays below 1.
float ParticleSystem::Random01() {
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

// Does nothing while the system is emitting. After Stop it starts the cycle over and keeps the
// particles still alive.
void ParticleSystem::Play() {
  if (playing_ && emitting_) return;
  playing_ = emitting_ = true;
  time_ = 0;
  emitAccumulator_ = 0;
  burstDone_.assign(emission.bursts.size(), false);
}

void ParticleSystem::Stop() {
  emitting_ = false;
  // With particles left, playing_ stays set and Simulate clears it once they are gone.
  if (particles_.empty()) playing_ = false;
}

// Adds up to `count` particles at age 0, whether or not the system is playing.
void ParticleSystem::Emit(int count) {
  // The state is still zero when Emit runs before Awake and without a seed; every draw would then
  // be 0.
  if (rng_ == 0) rng_ = 0x2545f491u;
  // With 990 of 1000 alive, a count of 20 adds 10; the rest are dropped, not postponed.
  int room = std::max(0, maxParticles - particleCount());
  count = std::min(count, room);
  for (int i = 0; i < count; ++i) {
    Vector3 dir, pos;
    if (shape.shapeType == ParticleShapeType::Sphere) {
      // An even height z and an even angle spread directions evenly over the sphere. The max
      // guards the root against rounding below zero.
      float z = Random01() * 2 - 1, a = Random01() * 2 * Mathf::PI, r = std::sqrt(std::max(0.0f, 1 - z * z));
      dir = {r * std::cos(a), r * std::sin(a), z};
      // The cube root fills the volume evenly, since half the radius holds an eighth of it: a draw
      // of 0.125 lands at 0.5.
      pos = dir * (shape.radius * std::cbrt(Random01()));
    } else {
      // A point on the base disc; the direction leans outward with the distance from the centre.
      float a = Random01() * 2 * Mathf::PI, d = std::sqrt(Random01());
      Vector3 radial(std::cos(a), std::sin(a), 0);
      // d is the root of an even draw, which spreads points evenly over the disc's area: 0.25
      // lands at half the radius.
      pos = radial * (shape.radius * d);
      // The centre goes straight ahead and the rim leans by the full angle. At 45 degrees and d =
      // 0.5 the tilt is 0.5, about 27 degrees. The limit of 89 keeps the tangent from blowing up.
      float tilt = std::tan(std::clamp(shape.angle, 0.0f, 89.0f) * Mathf::Deg2Rad) * d;
      dir = (Vector3::forward() + radial * tilt).normalized();
    }
    Particle p;
    // SizeOf and ColorOf divide by the lifetime, so it must stay above zero.
    p.lifetime = std::max(1e-3f, startLifetime);
    p.velocity = dir * startSpeed;
    p.position = pos;
    // In world space the object's transform is applied once, at birth, so later moves leave the
    // particle behind. The velocity is rotated but not scaled.
    if (simulationSpace == SimulationSpace::World) {
      p.position = transform()->TransformPoint(pos);
      p.velocity = transform()->rotation() * p.velocity;
    }
    particles_.push_back(p);
  }
}

void ParticleSystem::LateUpdate() { Simulate(Time::deltaTime()); }

void ParticleSystem::Simulate(float dt) {
  // Rejects NaN along with zero and negative steps.
  if (!(dt > 0)) return;
  // Older particles first, so the ones emitted this frame start with age 0.
  Vector3 g(0, kGravity * gravityModifier * dt, 0);
  // Gravity points down in the world, so it is turned into the object's frame to match local
  // velocities.
  if (simulationSpace == SimulationSpace::Local) g = Quaternion::Inverse(transform()->rotation()) * g;
  for (Particle& p : particles_) {
    p.age += dt;
    // Velocity changes before position: from rest, with a modifier of 1 and a step of 0.1, it
    // becomes -0.981 and the particle drops 0.0981.
    p.velocity += g;
    p.position += p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

  if (emitting_) {
    // Bursts may be set after Play.
    burstDone_.resize(emission.bursts.size(), false);
    float before = time_;
    time_ += dt;
    for (std::size_t i = 0; i < emission.bursts.size(); ++i) {
      // Each burst fires once per cycle, in the first step that reaches its time. The small slack
      // lets a burst at 5 fire in a cycle of 5 seconds.
      if (!burstDone_[i] && emission.bursts[i].time <= time_ && emission.bursts[i].time < duration + 1e-6f) {
        burstDone_[i] = true;
        Emit(emission.bursts[i].count);
      }
    }
    // Only time inside the cycle counts: a step from 4.9 to 5.1 with a duration of 5 gives 0.1.
    float span = std::min(time_, duration) - std::min(before, duration);
    emitAccumulator_ += std::max(0.0f, emission.rateOverTime) * span;
    // The fraction is carried over, so low rates work at any frame rate. A rate of 10 with steps
    // of 0.016 adds 0.16 each; the seventh reaches 1.12, emits one and keeps 0.12.
    int n = static_cast<int>(emitAccumulator_);
    emitAccumulator_ -= static_cast<float>(n);
    Emit(n);
    if (time_ >= duration) {
      if (loop && duration > 0) {
        // The overshoot carries into the next cycle, 5.1 becoming 0.1, and the bursts are armed
        // again. A duration of 0 would make fmod give NaN, so it ends emission instead.
        time_ = std::fmod(time_, duration);
        burstDone_.assign(emission.bursts.size(), false);
      } else {
        emitting_ = false;
      }
    }
  }
  if (!emitting_ && particles_.empty()) playing_ = false;
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
  return simulationSpace == SimulationSpace::World ? p.position : transform()->TransformPoint(p.position);
}

// With a start size of 2 and a curve from 1 to 0, a particle halfway through its life has size 1.
float ParticleSystem::SizeOf(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  return startSize * Mathf::LerpUnclamped(sizeOverLifetime.start, sizeOverLifetime.end, t);
}

Color ParticleSystem::ColorOf(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  Color c = Color::Lerp(colorOverLifetime.start, colorOverLifetime.end, t);
  return {c.r * startColor.r, c.g * startColor.g, c.b * startColor.b, c.a * startColor.a};
}

}  // namespace engine
