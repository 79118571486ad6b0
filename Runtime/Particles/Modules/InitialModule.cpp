/*
 * Gives new particles their start values and applies gravity to living ones. There are three ways
 * in: InitializeEmittedParticles fills the storage for a timed batch,
 * InitializeParticlesWithOverrides fills it under the emitOverrides scales and offsets, and
 * StartFromScript completes records whose missing values a script left open. They share the
 * generator `random`, so the order and number of draws decide which values a given seed produces,
 * and a draw added, dropped or moved changes the particles after it. Update then runs per pass,
 * adding gravity to velocity and clearing moduleVelocity for the modules that add to it.
 */
#include "Runtime/Particles/Modules/InitialModule.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>  // the lanes of the lifetime check
#include <xmmintrin.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Modules/ParticleModuleClamps.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Storage/ParticleEmitParameters.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"

namespace
{
// Metres per second squared along world y, used by GetGravity when the physics interface has no
// gravity to give.
constexpr float kParticleDefaultGravity = -9.81f;
// The text keeps its two spaces before "of": scripts and tools match it as it is.
constexpr const char* kParticleStrippedPhysicsWarning =
    "The ParticleSystem uses a gravityModifier, but the Physics Module is stripped, so using a default value  of "
    "9.81m/sec/sec for gravity. Disable stripping in Player Settings to fix this.";
} // namespace

InitialModule::InitialModule() : ParticleSystemModule(kParticleModuleInitial)
{
    // Scripts may emit before the first play or load seeds the draws.
    SeedRandom4(random, 0);
    Reset();
}

void InitialModule::Reset()
{
    // The generator keeps its state: only a play or a load reseeds it.
    SetEnabled(true);
    startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
    startColor.Reset(kMinMaxGradientColor);
    startSize.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeY.Reset(kMinMaxCurveScalar, 1.0f);
    startSizeZ.Reset(kMinMaxCurveScalar, 1.0f);
    startRotationX.Reset(kMinMaxCurveScalar, 0.0f);
    startRotationY.Reset(kMinMaxCurveScalar, 0.0f);
    startRotation.Reset(kMinMaxCurveScalar, 0.0f);
    gravityModifier.Reset(kMinMaxCurveScalar, 0.0f);
    randomizeRotationDirection = 0.0f;
    inheritVelocity = 0.0f;
    maxNumParticles = kDefaultMaxNumParticles;
    size3D = false;
    rotation3D = false;
    emitOverrides = InitialModuleEmitOverrides();
    NotifyReset();
}

void InitialModule::CheckConsistency()
{
    // The lower bound keeps a constant lifetime well away from 0, since births divide by it. The
    // birth code has its own, much smaller floor for values that come from curves or scripts.
    ClampCurveScalar(startLifetime, 0.05f, 100000.0f);
    ClampCurveScalar(startSpeed, -100000.0f, 100000.0f);
    ClampCurveScalar(startSize, 0.0f, 100000.0f);
    ClampCurveScalar(startSizeY, 0.0f, 100000.0f);
    ClampCurveScalar(startSizeZ, 0.0f, 100000.0f);
    ClampCurveScalar(gravityModifier, -100000.0f, 100000.0f);
    // Sends the current value through the setter, so that a count written straight into the field
    // by a load meets the same rule as one set by a call.
    SetMaxNumParticles(maxNumParticles);
    randomizeRotationDirection = ClampToRange(randomizeRotationDirection, 0.0f, 1.0f);
}

template<class TransferFunction>
void InitialModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // The main module always runs, whatever older data stored: written on, read back on.
    SetEnabled(true);
    ParticleSystemModule::Transfer(transfer);
    SetEnabled(true);
    transfer.Transfer(startLifetime, "startLifetime");
    transfer.Transfer(startSpeed, "startSpeed");
    transfer.Transfer(startColor, "startColor");
    transfer.Transfer(startSize, "startSize");
    transfer.Transfer(startSizeY, "startSizeY");
    transfer.Transfer(startSizeZ, "startSizeZ");
    transfer.Transfer(startRotationX, "startRotationX");
    transfer.Transfer(startRotationY, "startRotationY");
    transfer.Transfer(startRotation, "startRotation");
    transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
    transfer.Transfer(maxNumParticles, "maxNumParticles");
    transfer.Transfer(size3D, "size3D");
    transfer.Transfer(rotation3D, "rotation3D");
    // The two bools before this leave the stream off a four-byte boundary; the curve after it
    // starts on a fresh one. Moving or adding a small field here changes the stored layout.
    transfer.Align();
    transfer.Transfer(gravityModifier, "gravityModifier");
    // Older layouts are looked at just by the reader that checks field types; the other transfer
    // kinds handle the current layout alone. Data of version 1 goes through both steps below.
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // The old inherited-velocity factor, which the system turns into its own module.
        if (transfer.IsVersionAtMost(1))
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        if (transfer.IsVersionAtMost(2))
        {
            // Up to version 2 the gravity modifier was one float under the name the curve has now.
            // The curve is rebuilt as a constant only if that float was really found, so data
            // without the field keeps the curve it has.
            float modifier = gravityModifier.GetScalar();
            transfer.Transfer(modifier, "gravityModifier");
            if (transfer.DidReadLastField())
                gravityModifier.Reset(kMinMaxCurveScalar, modifier);
        }
    }
}
// The template's body is in this .cpp, so its instantiations have to be made here, after the
// definition.
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(InitialModule)

namespace
{
// Stream constants that turn a particle's stored seed into a separate random value for each
// purpose. The value can be worked out again at any time, so neither the sign nor the gravity pick
// needs an array; changing a constant changes the result for existing seeds.
constexpr uint32_t kParticleRandomRotationSign = 4281053604u;
constexpr uint32_t kParticleRandomGravityModifier = 3803694019u;

// The larger of a value and a bound, NaN giving the bound (as fmax does), without a library call.
inline float StartValueAtLeast(float value, float bound)
{
    return value > bound ? value : bound;
}

// Births are drawn in runs of this many blocks of four: the draws, which must stay in order, come
// first, then each array is written in one plain pass over the run.
constexpr size_t kStartValueRunBlocks = 32;
// 4 x 32 = 128 births at most per run, which also sizes the buffers on the stack.
constexpr size_t kStartValueRunLanes = 4 * kStartValueRunBlocks;

// The random values of one run's surviving blocks, block by block in the order they were drawn.
struct StartValueDraws
{
    // Holds evaluated lifetimes in seconds, already raised to the floor, whereas size, rotation
    // and color below hold raw random values that the curves take later.
    alignas(16) float lifetime[kStartValueRunLanes];
    // Seconds of life left at the end of the step. A lane of a kept block may be 0 or less here,
    // because a block is kept as soon as one of its lanes is alive.
    alignas(16) float remaining[kStartValueRunLanes];
    // By axis x, y, z. The second and third rows are filled only when separate sizes are drawn,
    // and hold garbage otherwise.
    alignas(16) float size[3][kStartValueRunLanes];
    // By draw order, not by axis: row 0 is z, row 1 is x, row 2 is y. The last two rows are filled
    // only for separate rotation axes.
    alignas(16) float rotation[3][kStartValueRunLanes];
    alignas(16) float color[kStartValueRunLanes];
};

// Whole blocks (count a multiple of 4), stored as vectors: the build's vectoriser leaves a plain
// loop at one float a store.
inline void FillFloats(float* out, size_t count, float value)
{
    // The stores are unaligned because callers pass array + at, and a batch may start at any
    // particle index.
    const __m128 lanes = _mm_set1_ps(value);
    for (size_t i = 0; i < count; i += 4)
        _mm_storeu_ps(out + i, lanes);
}
} // namespace

// Writes a batch from nextIndex on and moves nextIndex past the particles kept. Births that are
// already over by the end of the step are left out, but by whole blocks of four. Stores cover full
// blocks, so the arrays need room for up to three lanes more than the batch: six particles from
// index 10 write 10 to 17 and leave nextIndex at 16. startSpeed is not applied here; velocity
// receives a bare direction.
void InitialModule::InitializeEmittedParticles(const ParticleSystemReadOnlyState& settings, ParticleSystemParticles& p,
    const Matrix4x4f& emitter, const Vector3f& emitterVelocity, const ParticleEmissionBatch& batch, size_t& nextIndex)
{
    // All births of a batch read their curves at one point of the cycle: an emitTime of 1.5 in a
    // cycle of 5 seconds gives 0.3.
    const float t = batch.emitTime / settings.lengthInSec;
    const float times[4] = {t, t, t, t};
    const Vector3f place = emitter.GetPosition();
    Vector3f forward = emitter.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const float squared = SqrMagnitude(forward);
    // Unit length, so the emitter's scale does not change the direction's size. An emitter whose z
    // axis is scaled to nothing gives the zero vector instead of a division by 0.
    forward = squared <= 1e-30f ? Vector3f() : forward / std::sqrt(squared);

    // The tree builds without strict aliasing, so a float store may change any array's pointer or
    // a storage flag as far as the compiler knows: both are read once here, not per particle.
    const bool size3DStored = p.UsesSize3D();
    // Both the storage and the setting have to ask for three axes. With storage alone, y and z are
    // still written below, but without draws of their own.
    const bool drawSize3D = size3DStored && size3D;
    const bool currentSize = p.UsesCurrentSize();
    const bool rotation3DStored = p.UsesRotation3D();
    const bool drawRotation3D = rotation3DStored && rotation3D;
    const bool angularVelocity = p.UsesAngularVelocity();
    const bool inherited = p.UsesInheritedVelocity();
    const bool noiseSum = p.UsesNoiseSum();
    const bool noiseValue = p.UsesNoiseValue();
    const bool rotationAxis = p.UsesRotationAxis();
    const bool lightFlags = p.UsesLightFlags();
    const bool customData[2] = {p.UsesCustomData(0), p.UsesCustomData(1)};
    uint32_t* const seeds = p.randomSeed.data();
    float* const px = p.position.x.data();
    float* const py = p.position.y.data();
    float* const pz = p.position.z.data();
    float* const vx = p.velocity.x.data();
    float* const vy = p.velocity.y.data();
    float* const vz = p.velocity.z.data();
    float* const mx = p.moduleVelocity.x.data();
    float* const my = p.moduleVelocity.y.data();
    float* const mz = p.moduleVelocity.z.data();
    float* const inverseLifetime = p.inverseStartLifetime.data();
    float* const age = p.agePercent.data();
    // Pointers of arrays that are not in use are taken as well; the flags above decide whether
    // they are read or written, so a new store needs the matching test.
    float* const sizes[3] = {p.size.x.data(), p.size.y.data(), p.size.z.data()};
    float* const currents[3] = {p.currentSize.x.data(), p.currentSize.y.data(), p.currentSize.z.data()};
    float* const rotations[3] = {p.rotation.x.data(), p.rotation.y.data(), p.rotation.z.data()};
    float* const spins[3] = {p.angularVelocity.x.data(), p.angularVelocity.y.data(), p.angularVelocity.z.data()};
    float* const inheritedArrays[3] = {p.inheritedVelocity.x.data(), p.inheritedVelocity.y.data(), p.inheritedVelocity.z.data()};
    float* const noiseSums[3] = {p.noiseSum.x.data(), p.noiseSum.y.data(), p.noiseSum.z.data()};
    float* const noiseValues[3] = {p.noiseValue.x.data(), p.noiseValue.y.data(), p.noiseValue.z.data()};
    float* const axes[3] = {p.rotationAxis.x.data(), p.rotationAxis.y.data(), p.rotationAxis.z.data()};
    ColorRGBA32* const color = p.color.data();
    const int storedAxes = size3DStored ? 3 : 1;
    const int storedRotations = rotation3DStored ? 3 : 1;
    const MinMaxCurve* const sizeCurves[3] = {&startSize, &startSizeY, &startSizeZ};
    // z first: the rotation draws come in the order z, x, y.
    const MinMaxCurve* const rotationCurves[3] = {&startRotation, &startRotationX, &startRotationY};
    // The array each draw slot writes to: slot 0 goes to z (2), slot 1 to x (0), slot 2 to y (1).
    // It has to stay in step with rotationCurves.
    const int rotationTargets[3] = {2, 0, 1};

    // Left uninitialised and reused from run to run; a run reads back just the lanes of the blocks
    // it kept.
    StartValueDraws draws;
    alignas(16) float values[kStartValueRunLanes];
    alignas(16) ColorRGBA32 colors[kStartValueRunLanes];
    uint32_t words[4];
    float r[4];
    // The generator works on a copy: written back through `this`, its state would be stored and
    // reloaded around every array store.
    Rand4 generator = random;
    // Goes down by four with each block, so it falls below 4 only at the batch's last one, which
    // may be partly filled.
    int32_t left = batch.particleCount;
    int32_t first = 0;
    while (first < batch.particleCount)
    {
        // The draws of a run, in the generator's order; only surviving blocks draw past the lifetime.
        const size_t at = nextIndex;
        // Counts the kept blocks of this run and is also the slot the next one goes to, so kept
        // blocks stay packed without gaps.
        size_t blocks = 0;
        for (size_t block = 0; block < kStartValueRunBlocks && first < batch.particleCount; ++block, first += 4, left -= 4)
        {
            float* const lifetime = draws.lifetime + 4 * blocks;
            // The lifetime comes first because it decides whether the block lives. A dropped block
            // uses this one draw, a kept one five, or nine with both separate sizes and separate
            // rotations.
            DrawParticleRandom4(generator, words, r);
            startLifetime.Evaluate4(times, r, lifetime);
            // Particle k is (k + offset) x spacing older while k is below the spaced count. k fits
            // in 31 bits, where the lanes' conversion rounds as the scalar one does; maxps gives
            // the bound for a NaN lifetime, as StartValueAtLeast does.
            const __m128i k = _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3));
            // How many lanes of this block still belong to the spaced births. With a spacedCount
            // of 6, the block starting at 4 has two, so particles 4 and 5 are spread and 6 and 7
            // are not. The cut to 4 below keeps the 64-bit count inside the range of the lane
            // comparison.
            const uint64_t spacedLanes = batch.spacedCount > uint64_t(first) ? batch.spacedCount - uint64_t(first) : 0u;
            const __m128i spaced = _mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(int32_t(spacedLanes < 4u ? spacedLanes : 4u)));
            // The mask turns the spread of lanes outside the spaced count into 0. With a spacing
            // of 0.02 and an offset of 0.5, particle 2 is (2 + 0.5) x 0.02 = 0.05 seconds older.
            const __m128 spread = _mm_and_ps(_mm_castsi128_ps(spaced),
                _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(k), _mm_set1_ps(batch.spacingOffset)), _mm_set1_ps(batch.spacing)));
            // The floor also keeps the inverse lifetime further down finite.
            const __m128 life = _mm_max_ps(_mm_load_ps(lifetime), _mm_set1_ps(0.000001f));
            const __m128 remaining = _mm_sub_ps(_mm_sub_ps(life, _mm_set1_ps(batch.elapsed)), spread);
            // Stored before the test below. If the block is dropped, `blocks` stays as it is and
            // the next block writes over these lanes.
            _mm_store_ps(lifetime, life);
            _mm_store_ps(draws.remaining + 4 * blocks, remaining);
            // Drops the block when none of its four lanes has life left. One living lane keeps the
            // others too, and those start with an age of 100 percent or more.
            if (_mm_movemask_ps(_mm_cmpgt_ps(remaining, _mm_setzero_ps())) == 0)
                continue;
            const size_t lane0 = 4 * blocks;
            // Counts real particles, not lanes. A batch of 130 ends with a block of two, which
            // adds 2 here although four lanes are written.
            nextIndex += size_t(left < 4 ? left : 4);
            DrawParticleRandom4(generator, words, r);
            // This draw is kept as raw words, which become the particles' seeds. They go straight
            // to the storage because the rotation sign below reads them from there; later draws
            // overwrite `words`.
            std::memcpy(seeds + at + lane0, words, sizeof(words));
            // Keeps the floats and ignores the words. The curves are evaluated after the run,
            // which does not disturb the order of the draws.
            DrawParticleRandom4(generator, words, draws.size[0] + lane0);
            if (drawSize3D)
            {
                DrawParticleRandom4(generator, words, draws.size[1] + lane0);
                DrawParticleRandom4(generator, words, draws.size[2] + lane0);
            }
            DrawParticleRandom4(generator, words, draws.rotation[0] + lane0);
            if (drawRotation3D)
            {
                DrawParticleRandom4(generator, words, draws.rotation[1] + lane0);
                DrawParticleRandom4(generator, words, draws.rotation[2] + lane0);
            }
            DrawParticleRandom4(generator, words, draws.color + lane0);
            ++blocks;
        }
        // A whole run may have died within the step; later runs of the batch can still hold
        // survivors, so the loop goes on.
        if (blocks == 0)
            continue;

        // Each surviving block writes all four lanes, past the batch's last particle too.
        const size_t lanes = 4 * blocks;
        FillFloats(px + at, lanes, place.x);
        FillFloats(py + at, lanes, place.y);
        FillFloats(pz + at, lanes, place.z);
        FillFloats(vx + at, lanes, forward.x);
        FillFloats(vy + at, lanes, forward.y);
        FillFloats(vz + at, lanes, forward.z);
        // Starts at 0 because the modules add to this array.
        FillFloats(mx + at, lanes, 0.0f);
        FillFloats(my + at, lanes, 0.0f);
        FillFloats(mz + at, lanes, 0.0f);
        for (size_t i = 0; i < lanes; i += 4)
        {
            const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), _mm_load_ps(draws.lifetime + i));
            _mm_storeu_ps(inverseLifetime + at + i, inverse);
            // The share of life already used: a lifetime of 5 with 4 seconds remaining gives 1 - 4
            // x 0.2 = 0.2, stored as 20 percent. Particles born early in a long step therefore
            // start part-way through their lives.
            const __m128 used = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_load_ps(draws.remaining + i), inverse));
            _mm_storeu_ps(age + at + i, _mm_mul_ps(used, _mm_set1_ps(100.0f)));
        }

        // Sizes below 0 (and NaN, which maxps turns into its second operand) start at 0; without
        // the drawn axes y and z take x's size.
        for (int axis = 0; axis < storedAxes; ++axis)
        {
            // Names the axis whose value is used. Without separate sizes it is 0 for y and z too,
            // which then copy sizes[0]; x has to be the first axis for that to hold this run's
            // values.
            const int drawn = drawSize3D ? axis : 0;
            if (drawn == axis)
                sizeCurves[axis]->EvaluateBlocks(times, draws.size[axis], values, blocks);
            for (size_t i = 0; i < lanes; i += 4)
            {
                const __m128 size = axis == drawn ? _mm_max_ps(_mm_load_ps(values + i), _mm_setzero_ps()) : _mm_loadu_ps(sizes[0] + at + i);
                _mm_storeu_ps(sizes[axis] + at + i, size);
                // The current size starts equal to the start size, on the same number of axes.
                if (currentSize)
                    _mm_storeu_ps(currents[axis] + at + i, size);
            }
        }

        // The rotation sign comes from the seed's own draw; undrawn x and y start at 0.
        for (int slot = 0; slot < 3; ++slot)
        {
            const int target = rotationTargets[slot];
            // z is in use in every storage; x and y exist only with 3D rotation.
            if (target != 2 && !rotation3DStored)
                continue;
            if (target == 2 || drawRotation3D)
                rotationCurves[slot]->EvaluateBlocks(times, draws.rotation[slot], values, blocks);
            else
                FillFloats(values, lanes, 0.0f);
            for (size_t i = 0; i < lanes; i += 4)
            {
                float signValue[4];
                GetParticleRandomValues4(seeds + at + i, kParticleRandomRotationSign, signValue);
                // The sign is +1 where the seed's value is above the share to be turned around.
                // With a share of 0.3, a value of 0.7 keeps the direction and 0.2 reverses it.
                // Since seed and constant are the same for the three slots, a particle's x, y and
                // z turn over together.
                const __m128 turnsForward = _mm_cmplt_ps(_mm_set1_ps(randomizeRotationDirection), _mm_loadu_ps(signValue));
                // Picks 1 or -1 per lane from the comparison mask without a branch.
                const __m128 sign = _mm_or_ps(_mm_and_ps(turnsForward, _mm_set1_ps(1.0f)), _mm_andnot_ps(turnsForward, _mm_set1_ps(-1.0f)));
                _mm_storeu_ps(rotations[target] + at + i, _mm_mul_ps(sign, _mm_load_ps(values + i)));
            }
        }
        if (angularVelocity)
        {
            // Counts down from z, so that storage with a single rotation axis has just z cleared.
            for (int axis = 0; axis < storedRotations; ++axis)
                FillFloats(spins[2 - axis] + at, lanes, 0.0f);
        }
        // Keeps the emitter's velocity at birth for InheritVelocityModule::Update, which reads it
        // in its birth mode when the multiplier follows a curve.
        if (inherited)
        {
            FillFloats(inheritedArrays[0] + at, lanes, emitterVelocity.x);
            FillFloats(inheritedArrays[1] + at, lanes, emitterVelocity.y);
            FillFloats(inheritedArrays[2] + at, lanes, emitterVelocity.z);
        }
        for (int axis = 0; axis < 3; ++axis)
        {
            // The slots may have belonged to dead particles, so whatever per-particle sums the
            // storage keeps have to be cleared.
            if (noiseSum)
                FillFloats(noiseSums[axis] + at, lanes, 0.0f);
            if (noiseValue)
                FillFloats(noiseValues[axis] + at, lanes, 0.0f);
        }

        // Evaluated into the aligned buffer first and then copied, as the particle's own position
        // in the colour array may lie off a 16-byte boundary.
        startColor.EvaluateBlocks(times, draws.color, colors, blocks);
        std::memcpy(color + at, colors, lanes * sizeof(ColorRGBA32));
        if (rotationAxis)
        {
            // The default axis is z. A script's axis comes in through the two other ways of
            // starting particles.
            FillFloats(axes[0] + at, lanes, 0.0f);
            FillFloats(axes[1] + at, lanes, 0.0f);
            FillFloats(axes[2] + at, lanes, 1.0f);
        }
        if (lightFlags)
        {
            // The flags are set through Assign one index at a time, and like the arrays they are
            // cleared for the spare lanes of the last block too.
            for (size_t i = 0; i < lanes; ++i)
                p.lightFlags.Assign(at + i, false);
        }
        for (int32_t stream = 0; stream < 2; ++stream)
        {
            if (!customData[stream])
                continue;
            ParticleFloat4Arrays& data = p.customData[stream];
            FillFloats(data.x.data() + at, lanes, 0.0f);
            FillFloats(data.y.data() + at, lanes, 0.0f);
            FillFloats(data.z.data() + at, lanes, 0.0f);
            FillFloats(data.w.data() + at, lanes, 0.0f);
        }
    }
    // Without this the next batch would repeat the draws of this one. A return added above has to
    // write the copy back as well.
    random = generator;
}

namespace
{
// A channel scaled by another in 8 bits, rounded: (v + v / 256) / 256 for v = c × s + 128.
uint8_t ScaleColorByte(uint8_t c, uint8_t s)
{
    // Divides by 255 with rounding, using shifts: 255 x 255 stays 255, and 200 x 128 gives v =
    // 25728, then (25728 + 100) >> 8 = 100. White therefore leaves a colour unchanged.
    const uint32_t v = uint32_t(c) * uint32_t(s) + 128u;
    return uint8_t((v + (v >> 8)) >> 8);
}
} // namespace

// Starts the particles from `first` to the end of the storage, which the caller has already added,
// and reads the curves at the times in t. Values are written lane by lane, so nothing past the
// count is touched. The seed is drawn before the lifetime here, the reverse of
// InitializeEmittedParticles, so the same generator state gives different particles in the two. x,
// y and z are scratch lanes reused for lifetime, size and rotation, and each group has to be
// stored before the next is drawn.
void InitialModule::InitializeParticlesWithOverrides(ParticleSystemParticles& p, const Matrix4x4f& emitter, size_t first,
    const float t[4])
{
    const InitialModuleEmitOverrides& o = emitOverrides;
    // An axis that is nearly zero falls back to z. A longer one is taken as it is, without being
    // normalised.
    const Vector3f axis = SqrMagnitude(o.axisOfRotation) > 0.00001f ? o.axisOfRotation : Vector3f(0.0f, 0.0f, 1.0f);
    const Vector3f place = emitter.GetPosition();
    Vector3f forward = emitter.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    const float squared = SqrMagnitude(forward);
    forward = squared <= 1e-30f ? Vector3f() : forward / std::sqrt(squared);
    const size_t count = p.GetParticleCount();
    uint32_t words[4];
    float r[4];
    float x[4], y[4], z[4];
    for (size_t at = first; at < count; at += 4)
    {
        // A block may start anywhere: its lanes past the count are drawn but never written.
        const size_t lanes = count - at < 4 ? count - at : 4;
        float sign[4];
        DrawParticleRandom4(random, words, r);
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            const size_t i = at + lane;
            p.randomSeed[i] = words[lane];
            // Taken from the seed just stored, by the same rule as in InitializeEmittedParticles,
            // so a seed has one sign whichever way the particle started.
            sign[lane] = randomizeRotationDirection < GetParticleRandomValue(words[lane], kParticleRandomRotationSign) ? 1.0f : -1.0f;
            p.position.x[i] = place.x;
            p.position.y[i] = place.y;
            p.position.z[i] = place.z;
            p.velocity.x[i] = forward.x;
            p.velocity.y[i] = forward.y;
            p.velocity.z[i] = forward.z;
            p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
            // These particles start at the very beginning of their lives; no part of the step is
            // taken off.
            p.agePercent[i] = 0.0f;
        }

        DrawParticleRandom4(random, words, r);
        startLifetime.Evaluate4(t, r, x);
        // The floor is applied after the scale, so a lifetimeScale of 0 gives a very short life,
        // with an inverse of about 100000, and not a division by 0.
        for (size_t lane = 0; lane < lanes; ++lane)
            p.inverseStartLifetime[at + lane] = 1.0f / std::fmax(0.00001f, o.lifetimeScale * x[lane]);

        DrawParticleRandom4(random, words, r);
        startSize.Evaluate4(t, r, x);
        // y and z take x's value first, which is what storage with three axes receives when the
        // module does not draw them.
        for (int lane = 0; lane < 4; ++lane)
            y[lane] = z[lane] = x[lane] = std::fmax(x[lane], 0.0f);
        if (p.UsesSize3D() && size3D)
        {
            DrawParticleRandom4(random, words, r);
            startSizeY.Evaluate4(t, r, y);
            DrawParticleRandom4(random, words, r);
            startSizeZ.Evaluate4(t, r, z);
            for (int lane = 0; lane < 4; ++lane)
            {
                y[lane] = StartValueAtLeast(y[lane], 0.0f);
                z[lane] = StartValueAtLeast(z[lane], 0.0f);
            }
        }
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            const size_t i = at + lane;
            // The scale works per axis even on a shared draw: a size of 2 with scales 1, 3 and 1
            // is stored as 2, 6, 2. The clamp to 0 was made on the draw, before the scale.
            p.size.x[i] = x[lane] * o.sizeScale.x;
            if (p.UsesSize3D())
            {
                p.size.y[i] = y[lane] * o.sizeScale.y;
                p.size.z[i] = z[lane] * o.sizeScale.z;
            }
            if (p.UsesCurrentSize())
            {
                // Copied after the scale, so both arrays agree at birth.
                p.currentSize.x[i] = p.size.x[i];
                if (p.UsesSize3D())
                {
                    p.currentSize.y[i] = p.size.y[i];
                    p.currentSize.z[i] = p.size.z[i];
                }
            }
        }

        DrawParticleRandom4(random, words, r);
        startRotation.Evaluate4(t, r, z);
        // Without these draws x and y still hold the sizes from above, and this flag keeps them
        // from being stored as rotations.
        bool drewAxes = false;
        if (p.UsesRotation3D() && rotation3D)
        {
            DrawParticleRandom4(random, words, r);
            startRotationX.Evaluate4(t, r, x);
            DrawParticleRandom4(random, words, r);
            startRotationY.Evaluate4(t, r, y);
            drewAxes = true;
        }
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            const size_t i = at + lane;
            // The offset is added before the sign and is turned around with the draw: offset 10,
            // draw 20 and sign -1 give -30.
            p.rotation.z[i] = (o.rotationOffset.z + z[lane]) * sign[lane];
            if (p.UsesRotation3D())
            {
                // Without separate axes the offsets are not applied either.
                p.rotation.x[i] = drewAxes ? (o.rotationOffset.x + x[lane]) * sign[lane] : 0.0f;
                p.rotation.y[i] = drewAxes ? (o.rotationOffset.y + y[lane]) * sign[lane] : 0.0f;
            }
            if (p.UsesAngularVelocity())
            {
                p.angularVelocity.z[i] = 0.0f;
                if (p.UsesRotation3D())
                    p.angularVelocity.x[i] = p.angularVelocity.y[i] = 0.0f;
            }
            // Set to 0, unlike in a timed batch, so the birth mode of InheritVelocityModule adds
            // nothing to these particles.
            if (p.UsesInheritedVelocity())
                p.inheritedVelocity.x[i] = p.inheritedVelocity.y[i] = p.inheritedVelocity.z[i] = 0.0f;
            if (p.UsesNoiseSum())
                p.noiseSum.x[i] = p.noiseSum.y[i] = p.noiseSum.z[i] = 0.0f;
            if (p.UsesNoiseValue())
                p.noiseValue.x[i] = p.noiseValue.y[i] = p.noiseValue.z[i] = 0.0f;
        }

        ColorRGBA32 colors[4];
        DrawParticleRandom4(random, words, r);
        // The colour is drawn last in a block, after one or three rotation draws.
        startColor.Evaluate4(t, r, colors);
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            const size_t i = at + lane;
            const ColorRGBA32 c = colors[lane];
            p.color[i] = ColorRGBA32(ScaleColorByte(c.r, o.colorScale.r), ScaleColorByte(c.g, o.colorScale.g),
                ScaleColorByte(c.b, o.colorScale.b), ScaleColorByte(c.a, o.colorScale.a));
            if (p.UsesRotationAxis())
            {
                p.rotationAxis.x[i] = axis.x;
                p.rotationAxis.y[i] = axis.y;
                p.rotationAxis.z[i] = axis.z;
            }
            if (p.UsesLightFlags())
                p.lightFlags.Assign(i, false);
            for (int32_t stream = 0; stream < 2; ++stream)
            {
                if (!p.UsesCustomData(stream))
                    continue;
                ParticleFloat4Arrays& data = p.customData[stream];
                data.x[i] = data.y[i] = data.z[i] = data.w[i] = 0.0f;
            }
        }
    }
}

// Fills in the fields of `records` that the script did not set. The storage is asked only which
// arrays it keeps and is not written to. Each group below finishes all records before the next
// begins, in the order rotation, size, colour, seed, lifetime, and that order fixes which random
// numbers each group gets.
void InitialModule::StartFromScript(const ParticleEmitParameters& given, const ParticleSystemParticles& storage,
    const Matrix4x4f& emitter, ParticleRecord* records, size_t count)
{
    // Script emission evaluates every curve at the start of the cycle, step by step over all the
    // records; a value the script supplied makes no draw, so the draws of the others do not move.
    const float times[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t words[4];
    float r[4];
    float x[4], y[4], z[4];
    // Calls the block with a start and a lane count: six records give (0, 4) and (4, 2).
    const auto forEachBlock = [count](auto&& block) {
        for (size_t first = 0; first < count; first += 4)
            block(first, count - first < 4 ? count - first : size_t(4));
    };
    // Draws and evaluates four lanes even for a shorter last block, so `out` needs room for four.
    // The callers copy just the lanes that have a record.
    const auto draw = [&](const MinMaxCurve& curve, float* out) {
        DrawParticleRandom4(random, words, r);
        curve.Evaluate4(times, r, out);
    };

    if (!given.positionSet)
    {
        // The position is the emitter's own, the same for every record.
        const Vector3f place = emitter.GetPosition();
        for (size_t i = 0; i < count; ++i)
        {
            records[i].position[0] = place.x;
            records[i].position[1] = place.y;
            records[i].position[2] = place.z;
        }
    }
    if (!given.velocitySet)
    {
        // Not normalised: a scaled emitter scales the start velocity of scripted particles.
        const Vector3f forward = emitter.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
        for (size_t i = 0; i < count; ++i)
        {
            records[i].velocity[0] = forward.x;
            records[i].velocity[1] = forward.y;
            records[i].velocity[2] = forward.z;
        }
    }
    if (!given.axisOfRotationSet && storage.UsesRotationAxis())
    {
        for (size_t i = 0; i < count; ++i)
        {
            records[i].rotationAxis[0] = 0.0f;
            records[i].rotationAxis[1] = 0.0f;
            records[i].rotationAxis[2] = 1.0f;
        }
    }
    if (!given.rotationSet)
    {
        // No rotation sign here, and the storage's axes decide, not the module's rotation3D.
        forEachBlock([&](size_t first, size_t lanes) {
            draw(startRotation, z);
            // Storage without 3D rotation skips the draws below, and the record then gets 0 for x
            // and y.
            for (int lane = 0; lane < 4; ++lane)
                x[lane] = y[lane] = 0.0f;
            if (storage.UsesRotation3D())
            {
                // y is drawn before x here, while the other two ways of starting draw x before y.
                draw(startRotationY, y);
                draw(startRotationX, x);
            }
            for (size_t lane = 0; lane < lanes; ++lane)
            {
                records[first + lane].rotation[0] = x[lane];
                records[first + lane].rotation[1] = y[lane];
                records[first + lane].rotation[2] = z[lane];
            }
        });
    }
    if (!given.angularVelocitySet)
    {
        for (size_t i = 0; i < count; ++i)
            records[i].angularVelocity[0] = records[i].angularVelocity[1] = records[i].angularVelocity[2] = 0.0f;
    }
    if (!given.startSizeSet)
    {
        forEachBlock([&](size_t first, size_t lanes) {
            // Separate sizes are drawn in the order z, y, x, and the storage decides, as for the
            // rotation; the module's size3D is not looked at.
            if (storage.UsesSize3D())
            {
                draw(startSizeZ, z);
                draw(startSizeY, y);
                draw(startSize, x);
            }
            else
            {
                draw(startSize, x);
                for (int lane = 0; lane < 4; ++lane)
                    y[lane] = z[lane] = x[lane];
            }
            for (size_t lane = 0; lane < lanes; ++lane)
            {
                // Negative sizes start at 0, and so does NaN, because fmax returns the other
                // operand.
                records[first + lane].size[0] = std::fmax(x[lane], 0.0f);
                records[first + lane].size[1] = std::fmax(y[lane], 0.0f);
                records[first + lane].size[2] = std::fmax(z[lane], 0.0f);
            }
        });
    }
    if (!given.startColorSet)
    {
        forEachBlock([&](size_t first, size_t lanes) {
            ColorRGBA32 colors[4];
            DrawParticleRandom4(random, words, r);
            startColor.Evaluate4(times, r, colors);
            for (size_t lane = 0; lane < lanes; ++lane)
                records[first + lane].color = colors[lane].ToPacked();
        });
    }
    if (!given.randomSeedSet)
    {
        forEachBlock([&](size_t first, size_t lanes) {
            // The raw words are the seeds; the floats of this draw go unused.
            DrawParticleRandom4(random, words, r);
            for (size_t lane = 0; lane < lanes; ++lane)
                records[first + lane].randomSeed = words[lane];
        });
    }
    // A supplied lifetime keeps the record's remaining part, which the system's own callers use
    // to emit particles part-way through their lives.
    if (!given.startLifetimeSet)
    {
        forEachBlock([&](size_t first, size_t lanes) {
            draw(startLifetime, x);
            // Start and remaining lifetime are equal, so the particle begins at age 0. The floor
            // keeps later divisions by the lifetime finite.
            for (size_t lane = 0; lane < lanes; ++lane)
                records[first + lane].startLifetime = records[first + lane].remainingLifetime = std::fmax(x[lane], 0.00001f);
        });
    }
}

// Returns the physics gravity in world space without the modifier, which the caller has to
// multiply in. Falls back to the default and logs a warning once if the interface reports no
// gravity.
Vector3f InitialModule::GetGravity() const
{
    // The test looks at the scalar whatever the curve's mode, so a scalar of 0 means no gravity
    // and no call to the physics interface.
    if (gravityModifier.GetScalar() == 0.0f)
        return Vector3f();
    Vector3f gravity;
    if (GetPhysicsModuleInterface().GetGravity(gravity))
        return gravity;
    LogOnce(core::string(kParticleStrippedPhysicsWarning), kLogModeWarning, 0);
    return Vector3f(0.0f, kParticleDefaultGravity, 0.0f);
}

namespace
{
// The position in this table is the property's index, and the accessors below use those numbers
// directly. A name inserted in the middle moves everything after it, so the ranges 3 to 18, 19 to
// 26, 27 and 28 to 29 would have to move too. The first three belong to the system's own settings,
// hence no module prefix.
const char* const kInitialPropertyNames[InitialModule::kAnimatedPropertyCount] = {
    "looping",
    "simulationSpeed",
    "startDelay",
    "InitialModule.startLifetime.scalar",
    "InitialModule.startLifetime.minScalar",
    "InitialModule.startSpeed.scalar",
    "InitialModule.startSpeed.minScalar",
    "InitialModule.startSize.scalar",
    "InitialModule.startSize.minScalar",
    "InitialModule.startSizeY.scalar",
    "InitialModule.startSizeY.minScalar",
    "InitialModule.startSizeZ.scalar",
    "InitialModule.startSizeZ.minScalar",
    "InitialModule.startRotationX.scalar",
    "InitialModule.startRotationX.minScalar",
    "InitialModule.startRotationY.scalar",
    "InitialModule.startRotationY.minScalar",
    "InitialModule.startRotation.scalar",
    "InitialModule.startRotation.minScalar",
    "InitialModule.startColor.minColor.r",
    "InitialModule.startColor.minColor.g",
    "InitialModule.startColor.minColor.b",
    "InitialModule.startColor.minColor.a",
    "InitialModule.startColor.maxColor.r",
    "InitialModule.startColor.maxColor.g",
    "InitialModule.startColor.maxColor.b",
    "InitialModule.startColor.maxColor.a",
    "InitialModule.randomizeRotationDirection",
    "InitialModule.gravityModifier.scalar",
    "InitialModule.gravityModifier.minScalar",
};
// Marks "looping" alone; the entries not listed are false.
const bool kInitialPropertyIsBoolean[InitialModule::kAnimatedPropertyCount] = {true};

// The curve of a scalar/minScalar pair at index 3 + 2 k (k from 0), in the names' order; the
// gravity modifier follows the colour and the rotation share.
MinMaxCurve* InitialPropertyCurve(InitialModule& m, uint32_t index)
{
    MinMaxCurve* const curves[8] = {&m.startLifetime, &m.startSpeed, &m.startSize, &m.startSizeY, &m.startSizeZ,
        &m.startRotationX, &m.startRotationY, &m.startRotation};
    // Two indices share a curve: 7 and 8 both give (index - 3) / 2 = 2, which is startSize.
    if (index >= 3 && index <= 18)
        return curves[(index - 3) / 2];
    if (index == 28 || index == 29)
        return &m.gravityModifier;
    // Not a curve. Both accessors take null as the sign to go on to the colours and the rotation
    // share.
    return nullptr;
}

bool IsScalarEntry(uint32_t index)
{
    // Tells the two halves of a pair apart: 7 is a scalar because (7 - 3) % 2 is 0, and 8 is its
    // minScalar. The answer means something only for an index that has a curve.
    return index == 28 || (index >= 3 && index <= 18 && (index - 3) % 2 == 0);
}

float ColorChannel(const ColorRGBAf& color, uint32_t channel)
{
    return channel == 0 ? color.r : (channel == 1 ? color.g : (channel == 2 ? color.b : color.a));
}
} // namespace

void InitialModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kInitialPropertyNames, int32_t(kAnimatedPropertyCount), kInitialPropertyIsBoolean);
}

// Reads the value behind an index of the name table, with booleans as 0 or 1. An index past the
// table gives 0, and no jobs are waited for here.
float InitialModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    InitialModule& m = system.GetModules().initial;
    if (index == 0)
        return settings.looping ? 1.0f : 0.0f;
    if (index == 1)
        return settings.simulationSpeed;
    if (index == 2)
        return settings.startDelay.GetScalar();
    if (MinMaxCurve* curve = InitialPropertyCurve(m, index))
        return IsScalarEntry(index) ? curve->GetScalar() : curve->GetMinScalar();
    // The minimum colour's channels r, g, b, a are 19 to 22 and the maximum's 23 to 26, so the
    // subtraction gives a channel from 0 to 3.
    if (index >= 19 && index <= 22)
        return ColorChannel(m.startColor.GetMinColor(), index - 19);
    if (index >= 23 && index <= 26)
        return ColorChannel(m.startColor.GetMaxColor(), index - 23);
    if (index == 27)
        return m.randomizeRotationDirection;
    return 0.0f;
}

void InitialModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    ParticleSystemReadOnlyState& settings = system.GetReadOnlyState();
    // The three main settings are read by the system between steps only: no job to wait for.
    if (index == 0)
    {
        settings.looping = AnimatedPropertyFlag(value);
        return;
    }
    if (index == 1)
    {
        settings.simulationSpeed = value;
        return;
    }
    if (index == 2)
    {
        settings.startDelay.SetScalar(value);
        // The flag depends on the scalar, so it has to be refreshed after the scalar is stored.
        settings.startDelay.RefreshOptimizedFlag();
        return;
    }
    // Stops indices past the table, which the last line of this method would otherwise take for
    // the rotation share.
    if (index >= kAnimatedPropertyCount)
        return;
    // Particle jobs read the module's curves and colours, so they have to finish before the values
    // below change.
    system.SyncJobs(true);
    InitialModule& m = system.GetModules().initial;
    if (MinMaxCurve* curve = InitialPropertyCurve(m, index))
    {
        if (IsScalarEntry(index))
        {
            curve->SetScalar(value);
            curve->RefreshOptimizedFlag();
        }
        else
            curve->SetMinScalar(value);
        return;
    }
    if (index >= 19 && index <= 26)
    {
        const bool isMin = index <= 22;
        // The colour is read, changed in one channel and set back as a whole, so the other three
        // channels keep their values. Index 24 is the maximum's channel (24 - 19) % 4 = 1, green.
        ColorRGBAf color = isMin ? m.startColor.GetMinColor() : m.startColor.GetMaxColor();
        const uint32_t channel = (index - 19) % 4;
        (channel == 0 ? color.r : (channel == 1 ? color.g : (channel == 2 ? color.b : color.a))) = value;
        if (isMin)
            m.startColor.SetMinColor(color);
        else
            m.startColor.SetMaxColor(color);
        return;
    }
    // Index 27 is the one left at this point.
    m.randomizeRotationDirection = value;
}

// Adds gravity over each lane's step to the lasting velocity of particles [begin, end), then
// clears what the other modules build up anew in a pass. Lanes count from `begin`, so steps[0]
// belongs to particle `begin`. It has to run before modules that add to moduleVelocity, since
// their share would be erased.
void InitialModule::Update(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& p,
    size_t begin, size_t end, const float steps[4], bool resetAngularVelocity) const
{
    // The modifier follows the system's time in its cycle, not the age of the particle.
    const float normalizedTime = state.time / settings.lengthInSec;
    const float times[4] = {normalizedTime, normalizedTime, normalizedTime, normalizedTime};
    const bool local = settings.moveWithTransform != kParticleSimulationWorld;
    const int16_t mode = gravityModifier.GetMode();
    // An empty range or a modifier of 0 skips the physics query, and with it the possible warning.
    if (begin < end && gravityModifier.GetScalar() != 0.0f)
    {
        // These two modes have one modifier for all particles, so four velocity changes, one per
        // lane, serve the whole range.
        if (mode == kMinMaxCurveScalar || mode == kMinMaxCurveCurve)
        {
            const Vector3f g = GetGravity();
            // 0.0001 squared: a gravity this weak adds nothing.
            if (SqrMagnitude(g) > 0.0001f * 0.0001f)
            {
                // Neither mode picks between two limits, so the random input has no influence
                // here.
                const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
                float modifier[4];
                gravityModifier.Evaluate4(times, ones, modifier);
                Vector3f d[4];
                for (size_t lane = 0; lane < 4; ++lane)
                {
                    // The four times are equal, so lane 0 of the modifier stands for all. Gravity
                    // -9.81 with modifier 2 and a step of 0.02 changes y by -0.3924.
                    d[lane] = g * (modifier[0] * steps[lane]);
                    // Velocities are kept in the emitter's space unless the simulation is in world
                    // space, so the world vector is turned first. It is a direction, so the
                    // emitter's position plays no part.
                    if (local)
                        d[lane] = state.worldToLocal.MultiplyVector3(d[lane]);
                }
                for (size_t i = begin; i < end; ++i)
                {
                    // Goes back from the particle to its lane: with begin 8, particle 13 has lane
                    // 5 & 3 = 1.
                    const Vector3f& add = d[(i - begin) & 3];
                    p.velocity.x[i] += add.x;
                    p.velocity.y[i] += add.y;
                    p.velocity.z[i] += add.z;
                }
            }
        }
        else
        {
            const Vector3f gravity = GetGravity();
            Vector3f g[4];
            for (size_t lane = 0; lane < 4; ++lane)
            {
                // The turn into local space is done once per lane, before the modifier is known.
                // Scaling by the particle's modifier afterwards gives the same result, as the turn
                // is linear.
                g[lane] = gravity * steps[lane];
                if (local)
                    g[lane] = state.worldToLocal.MultiplyVector3(g[lane]);
            }
            for (size_t first = begin; first < end; first += 4)
            {
                // The last block may be short. Seeds past `end` are not read, and their lanes keep
                // a random value of 0 that is evaluated but not used.
                const size_t lanes = end - first < 4 ? end - first : 4;
                float r[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                // The pick depends on the seed alone, so a particle keeps its place between the
                // two limits from pass to pass.
                for (size_t lane = 0; lane < lanes; ++lane)
                    r[lane] = GetParticleRandomValue(p.randomSeed[first + lane], kParticleRandomGravityModifier);
                float modifier[4];
                gravityModifier.Evaluate4(times, r, modifier);
                for (size_t lane = 0; lane < lanes; ++lane)
                {
                    const size_t i = first + lane;
                    p.velocity.x[i] += g[lane].x * modifier[lane];
                    p.velocity.y[i] += g[lane].y * modifier[lane];
                    p.velocity.z[i] += g[lane].z * modifier[lane];
                }
            }
        }
    }
    // Runs without gravity too, as moduleVelocity has to start from 0 in every pass.
    for (size_t i = begin; i < end; ++i)
        p.moduleVelocity.x[i] = p.moduleVelocity.y[i] = p.moduleVelocity.z[i] = 0.0f;
    // The caller decides whether the spin starts afresh. z is cleared in either case, x and y only
    // where the storage keeps them.
    if (resetAngularVelocity && p.UsesAngularVelocity())
    {
        for (size_t i = begin; i < end; ++i)
        {
            p.angularVelocity.z[i] = 0.0f;
            if (p.UsesRotation3D())
                p.angularVelocity.x[i] = p.angularVelocity.y[i] = 0.0f;
        }
    }
}
