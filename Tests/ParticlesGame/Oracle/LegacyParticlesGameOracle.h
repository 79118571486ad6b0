#pragma once
// Level1's expected legacy particles, worked out from the table alone in plain arithmetic (no
// engine particle or physics code): the timed emission and the ellipsoid's spawn on their own
// generators, the animator's ageing, colour keys, forces, rotation of the velocity, size growth and
// spin, and the world collider's rays against the floor box, found in double precision. The
// particles live in one array as the emitter keeps them: a dying particle takes the last one's
// place, so the order, and with it which particle takes which random force, follows from the same
// rules.
#include <cstdint>
#include <string>
#include <vector>

#include "Tests/ParticlesGame/LegacyParticlesGameTable.h"

struct LegacyParticlesGameParticle
{
    float position[3] = {};
    float velocity[3] = {};
    float size = 0.0f;
    /// Radians and radians a second, as the emitter keeps them.
    float rotation = 0.0f;
    float angularVelocity = 0.0f;
    float energy = 0.0f;
    float startEnergy = 0.0f;
    uint8_t color[4] = {};
};

/// xorshift128 as the legacy particles draw from it: seeded words s, then each the last times
/// 1812433253 plus 1; floats from the low 23 bits in [0, 1].
class LegacyParticlesGameRandom
{
public:
    explicit LegacyParticlesGameRandom(uint32_t seed) { Seed(seed); }
    void Seed(uint32_t seed);
    uint32_t Next();
    float Float();
    /// a r + b (1 - r) for a draw r.
    float Ranged(float a, float b);

private:
    uint32_t m_X = 0, m_Y = 0, m_Z = 0, m_W = 0;
};

/// The emitter of level1 with its animator and collider, one update at a time.
class LegacyParticlesGameSimulation
{
public:
    explicit LegacyParticlesGameSimulation(const LegacyParticlesGameEmitter& emitter);

    /// One frame of the emitter: timed emission, the animator, the collider; the collisions of
    /// that update in `Collisions`.
    void Update(float deltaTime);
    /// A scene activation puts the emission, ellipsoid and animator generators back to their
    /// seeds.
    void Reseed();

    const std::vector<LegacyParticlesGameParticle>& Particles() const { return m_Particles; }
    int Collisions() const { return m_Collisions; }

private:
    void Emit(int count, float deltaTime);
    void Animate(float deltaTime);
    void Collide(float deltaTime);
    void Remove(size_t index);

    LegacyParticlesGameEmitter m_Emitter;
    /// The emitter's turn as a matrix, rows first.
    float m_Rotation[3][3] = {};
    std::vector<LegacyParticlesGameParticle> m_Particles;
    size_t m_Capacity = 0;
    float m_EmissionFraction = 0.0f;
    int m_Collisions = 0;
    LegacyParticlesGameRandom m_EmissionRandom{5};
    LegacyParticlesGameRandom m_EllipsoidRandom{3};
    LegacyParticlesGameRandom m_AnimatorRandom{2};
};

/// Level1 as the player plays it up to the Update of `frame` (1 for the first): the activation
/// update with the generators as level0 left them (untouched: level0 has no legacy emitter), the
/// reseed, then one update for each frame before `frame`. `collisions`, when given, gets the
/// collisions of each of those updates (index 0 the activation's).
std::vector<LegacyParticlesGameParticle> LegacyParticlesGamePlay(
    const LegacyParticlesGameEmitter& emitter, int frame, float deltaTime, std::vector<int>* collisions = nullptr);

/// The differences of a logged particle (the script's record: its two angles in degrees) from the
/// oracle's, as text (empty when it agrees): positions and velocities within 1e-4, sizes and
/// angles within 1e-5, energies within 1e-5, colours exactly.
std::string LegacyParticlesGameCompare(const LegacyParticlesGameParticle& logged, const LegacyParticlesGameParticle& expected);
