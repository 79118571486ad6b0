#pragma once
// The particles game's expected values, worked out from the systems' table alone, one particle at
// a time in plain arithmetic (no engine particle code): the emitted count at a system time, and for
// a logged particle the velocity its shape and modules give, its colour, size and rotation, and
// the place its shape and its travel since birth allow (bounced off its system's collision plane,
// found by sweeping its sphere along its straight flight in double precision; or, for a system
// with noise or world collision, moved a step at a time through the noise field and swept against
// the system's box at each step), the particles that die and the bursts their deaths leave.
#include <cstdint>
#include <string>

#include "Tests/ParticlesGame/ParticlesGameTable.h"

/// One logged particle (the script's "CHECK SYSTEM FRAME INDEX ..." record).
struct ParticlesGameParticle
{
    double position[3] = {};
    double velocity[3] = {};
    double size = 0.0;
    double rotation = 0.0;
    int color[4] = {};
    double age = 0.0;
    uint32_t seed = 0;
    /// The oracle's count of the particle's collisions with the world so far, and whether its
    /// last step was one (not logged).
    int collisions = 0;
    bool collidedLastStep = false;
};

#include <vector>

/// A system played for whole steps of one fixed length from its start, as the oracle works it out:
/// the system time after the steps and every live particle's age, in the storage's order (the
/// order of emission, with the dead taken out as ParticlesGameSimulate says).
struct ParticlesGameOracleParticle
{
    float age = 0.0f;
    /// The share of its birth step it lived, and the whole steps it lived after it.
    float birthAge = 0.0f;
    int steps = 0;
    /// The step it was born in (1 for the first).
    int bornStep = 0;
    float step = 0.0f;
    /// Its age in percent of its lifetime, summed as the storage does, which says when it dies.
    float agePercent = 0.0f;
    float inverseLifetime = 1.0f;
    /// The point the shape gave it, in the emitter's space, and its direction of flight.
    double start[3] = {};
    double direction[3] = {};
    /// Its random seed, when the oracle works it out (not for a sub-emitter's particles).
    uint32_t seed = 0;
    bool seedKnown = false;
};

/// A particle that died: as it was after the step it died in (1 for the first), in the order
/// the system removed them.
struct ParticlesGameOracleDeath
{
    ParticlesGameOracleParticle particle;
    int step = 0;
};

struct ParticlesGameOracleRun
{
    float time = 0.0f;
    /// The live particles in the storage's order.
    std::vector<ParticlesGameOracleParticle> particles;
    std::vector<ParticlesGameOracleDeath> deaths;
};

/// The rate emission in single precision: each step draws its amount, rate x (t1 - t0), into the
/// carried fraction and emits the whole particles taken out; rate particle k of a step starts
/// with the extra age (k + carry) x spacing of the step, where spacing = 1 / amount, and every
/// particle ages by the step in the steps after its own. The shape places each step's new
/// particles from its own stream, four lanes of xorshift128 seeded with the system's seed plus 0,
/// 367, 734 and 1101: groups of four particles, each group taking the shape's draws for all four
/// lanes in turn and particle k of the step lane k mod 4.
/// A particle dies in the step its age passes 100 percent, after that step moved it; a system
/// with a death sub-emitter removes its dead from the last particle to the first, each replaced
/// by the last live one, the others a group of four at a time.
/// A system with a parent (the parent system's table entry) emits only at its parent's deaths:
/// its burst of particles at each dead particle's place, in the order they died, each aging from
/// the step its parent died in.
ParticlesGameOracleRun ParticlesGameSimulate(const ParticlesGameSystem& system, int steps, float step,
    const ParticlesGameSystem* parent = nullptr);

/// One recorded point of a particle's trail, in the emitter's space, with the trail clock's time
/// it was recorded at.
struct ParticlesGameTrailPoint
{
    double position[3] = {};
    float time = 0.0f;
};

/// Every particle's trail history after `steps` steps, in the particles' order (of a system whose
/// particles outlive the steps), each oldest point
/// first: a particle records its place at its first update, then whenever it has moved farther
/// than the minimum distance from its newest point (compared squared, in single precision), and a
/// point expires once the clock (the float sum of the steps) passes its time plus the trail
/// lifetime, the lifetime factor times the particle's start lifetime.
std::vector<std::vector<ParticlesGameTrailPoint>> ParticlesGameTrails(const ParticlesGameSystem& system, int steps, float step);

/// A trigger system's messages that report particles entering or leaving its zone.
struct ParticlesGameTriggerCall
{
    int call = 0;
    int entered = 0;
    int left = 0;
};

/// The trigger zone's messages over `steps` steps (of a system whose particles outlive them): one
/// message an update, after it; a particle is
/// inside in an update when the sphere of half its size swept from its place one step back along
/// its velocity to its place now touches the zone, entering when it was not inside at its last
/// test (new particles were not) and leaving when it was.
std::vector<ParticlesGameTriggerCall> ParticlesGameTriggerCalls(const ParticlesGameSystem& system, int steps, float step);

/// The updates in which a world-colliding system's particles hit its box or its sphere: the step
/// the update took the system to, how many particles collided in it with which (those born in it
/// do not: their share of the step is not swept), by step, the box before the sphere.
enum class ParticlesGameCollider
{
    kNone,
    kBox,
    kSphere,
    kBox2D,
    kCircle2D,
};

struct ParticlesGameCollisionCount
{
    int step = 0;
    int events = 0;
    ParticlesGameCollider collider = ParticlesGameCollider::kNone;
};
std::vector<ParticlesGameCollisionCount> ParticlesGameCollisionCounts(const ParticlesGameSystem& system, int steps, float step);

/// The oracle's particle as the script would log it (the seed 0 where the oracle has none), in
/// the emitter's space.
/// A system with noise moves its particles through the field one step at a time: the push of the
/// field at the particle's place before each step (its birth share first) moves it with its own
/// velocity for that step.
/// With `collisions`, each of the particle's collisions is appended to it: its step (1 for the
/// particle's first whole one), 1 event and what it hit.
ParticlesGameParticle ParticlesGameExpectedParticle(const ParticlesGameSystem& system, const ParticlesGameOracleParticle& expected,
    std::vector<ParticlesGameCollisionCount>* collisions = nullptr);

/// Where a particle of a sheet system stands in the sheet's frame sequence, as the renderer draws
/// it: t = the age percent x 0.01, the frame over time the ramp t x 0.9999, the start frame the
/// constant, x = start + frame x cycles and the position P = x - floor(x); a single-row sheet
/// squeezes it into its row's span, h = (1 / (tilesY x tilesX)) x tilesX, J = row x h, the
/// position J + P x ((J + h) - J), the row 0 or, for a random row, floor(r x tilesY) (a draw of 1
/// the last row), r the first float of xorshift128 seeded with the particle's seed + 2941263940.
/// All in single precision. False for a system without a sheet and for a random row of a
/// particle whose seed the oracle has not worked out.
bool ParticlesGameSheetPosition(const ParticlesGameSystem& system, const ParticlesGameOracleParticle& particle, float& position);

/// The sheet's cell a position shows: frame floor(position x tilesX x tilesY) kept within the
/// frames (a position of 1 or no number shows the last or the first), its row from the top the
/// frame / tilesX, its column the rest.
struct ParticlesGameSheetCell
{
    int column = 0;
    int row = 0;
};
ParticlesGameSheetCell ParticlesGameSheetCellOf(const ParticlesGameSystem& system, float position);

/// The differences of one logged particle from what the oracle expects of it, as text (empty when
/// it agrees): positions and velocities within 1e-4, sizes and rotations within 1e-5, colours and
/// the seeds the oracle works out exactly. The system simulates in its local space: positions are
/// the emitter's.
std::string ParticlesGameCompareParticle(
    const ParticlesGameSystem& system, const ParticlesGameParticle& particle, const ParticlesGameOracleParticle& oracle);
