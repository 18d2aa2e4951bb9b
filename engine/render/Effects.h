#pragma once
// Lines, trails and particles. Trails and particles simulate in the frame
// (late calls, scaled time) whether or not anything draws them.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Type.h"
#include "engine/scene/Behaviour.h"

namespace engine {

class LineRenderer : public Behaviour {
  ZV_TYPE(LineRenderer, Behaviour)

 public:
  std::vector<Vector3> positions;
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  Color startColor = Color::white();
  Color endColor = Color::white();
  bool useWorldSpace = true;  // else positions are in the object's space

  int positionCount() const { return static_cast<int>(positions.size()); }
  void SetPosition(int index, Vector3 p);
  // The points in world space.
  std::vector<Vector3> WorldPositions() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

class TrailRenderer : public Behaviour {
  ZV_TYPE(TrailRenderer, Behaviour)

 public:
  float time = 0.5f;  // seconds a point lives
  float startWidth = 0.2f;
  float endWidth = 0.0f;
  Color startColor = Color::white();
  Color endColor{1, 1, 1, 0};
  float minVertexDistance = 0.1f;
  bool emitting = true;

  struct Point {
    Vector3 position;
    double born;
  };
  // Oldest first, at least minVertexDistance apart.
  const std::vector<Point>& points() const { return points_; }
  double clock() const { return clock_; }
  void Clear() { points_.clear(); }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  std::vector<Point> points_;
  double clock_ = 0;
};

struct ParticleBurst {
  float time = 0;
  int count = 10;
  static void Describe(Fields<ParticleBurst>& f);
};
struct ParticleEmission {
  float rateOverTime = 10;
  std::vector<ParticleBurst> bursts;
  static void Describe(Fields<ParticleEmission>& f);
};
enum class ParticleShapeType { Sphere, Cone };
std::span<const EnumName> DescribeEnum(ParticleShapeType);
struct ParticleShape {
  ParticleShapeType shapeType = ParticleShapeType::Cone;
  float angle = 25;  // cone half-angle, degrees, around the object's forward
  float radius = 1;
  static void Describe(Fields<ParticleShape>& f);
};
struct FloatOverLifetime {
  float start = 1, end = 1;
  static void Describe(Fields<FloatOverLifetime>& f);
};
struct ColorOverLifetime {
  Color start = Color::white(), end = Color::white();
  static void Describe(Fields<ColorOverLifetime>& f);
};
enum class SimulationSpace { Local, World };
std::span<const EnumName> DescribeEnum(SimulationSpace);

class ParticleSystem : public Behaviour {
  ZV_TYPE(ParticleSystem, Behaviour)

 public:
  float duration = 5;
  bool loop = true;
  float startLifetime = 5;
  float startSpeed = 5;
  float startSize = 1;
  Color startColor = Color::white();
  float gravityModifier = 0;
  int maxParticles = 1000;
  bool playOnAwake = true;
  SimulationSpace simulationSpace = SimulationSpace::Local;
  ParticleEmission emission;
  ParticleShape shape;
  FloatOverLifetime sizeOverLifetime;    // multiplies startSize
  ColorOverLifetime colorOverLifetime;   // multiplies startColor

  struct Particle {
    Vector3 position;  // in the simulation space
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
  };

  void Play();
  // Stops emitting; live particles run out their lives.
  void Stop();
  void Clear() { particles_.clear(); }
  void Emit(int count);
  // Repeatable emission (tests, recordings); each system is seeded differently otherwise.
  void SetRandomSeed(std::uint32_t seed) { rng_ = seed | 1u; }
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  float playTime() const { return time_; }
  const std::vector<Particle>& particles() const { return particles_; }

  // A particle's world position, size and colour now.
  Vector3 WorldPosition(const Particle& p) const;
  float SizeOf(const Particle& p) const;
  Color ColorOf(const Particle& p) const;
  // Advances by `dt` seconds; the frame does this with the scaled frame time.
  void Simulate(float dt);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  float Random01();
  std::vector<Particle> particles_;
  std::vector<bool> burstDone_;
  float time_ = 0;
  float emitAccumulator_ = 0;
  bool playing_ = false;
  bool emitting_ = false;
  std::uint32_t rng_ = 0;
};

}  // namespace engine
