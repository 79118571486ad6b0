/*
 * Turns the scene's wind zones into velocity changes for particles, in two stages that share the
 * update context. BeginWindZones makes room for the samples and fixes the wind time,
 * GatherWindZones fills them from the wind manager, and ReleaseWindZones gives the memory back,
 * which has to wait until no pass reads it any more. In between, Update brings the samples into
 * simulation space in groups of up to eight and walks the particles once per group, through
 * ApplyZones8 where the processor has AVX and a four-lane loop for the rest. Both walks do the
 * same arithmetic, so a change to one has to be made in the other.
 */
#include "Runtime/Particles/Modules/ExternalForcesModule.h"

#include <cmath>
#include <limits>
#include <immintrin.h>  // the radial distances four or eight at a time, and their reciprocal square root estimate

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/AnimatedProperties/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/Curves/OptimizedPolyCurveLanes.h"
#include "Runtime/Particles/Modules/ParticleModuleTransfer.h"
#include "Runtime/Particles/Modules/Shape/ShapeSampling.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Terrain/Wind/WindManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// The position in this table is the index that GetAnimatedProperty and SetAnimatedProperty test,
// so an entry cannot move without them; the boolean table below runs parallel to it.
const char* const kExternalForcesPropertyNames[ExternalForcesModule::kAnimatedPropertyCount] = {
    "ExternalForcesModule.enabled", "ExternalForcesModule.multiplier"};
const bool kExternalForcesPropertyIsBoolean[ExternalForcesModule::kAnimatedPropertyCount] = {true, false};

// The inverse distances: the particle code's one estimate (the same bits on every processor),
// scaled so it never overshoots, capped (a particle on the centre) and refined once.
__m128 InverseDistances(__m128 squared)
{
    __m128 e = _mm_mul_ps(ParticleReciprocalSqrtEstimate4(squared), _mm_set1_ps(0.99999982f));
    e = _mm_min_ps(e, _mm_set1_ps(std::numeric_limits<float>::max()));
    // One Newton step, e/2 × (3 − s·e²). For s = 4 and an estimate of 0.5 it gives 0.25 × (3 − 1)
    // = 0.5, so a good estimate stays where it is.
    return _mm_mul_ps(_mm_mul_ps(e, _mm_set1_ps(0.5f)), _mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(squared, _mm_mul_ps(e, e))));
}

// One zone made ready for the walks. A directional zone leaves inverseRadius and strength unset;
// both walks go on to the next zone before they would read them.
struct PreparedZone
{
    bool radial;
    __m128 x, y, z;  // a radial zone's centre, a directional zone's push per lane
    __m128 inverseRadius;
    // Sample strength times the module's multiplier times each lane's step, so the walks need no
    // time step of their own.
    __m128 strength;
};
constexpr size_t kZonesPerWalk = 8;

// Two blocks at a time where the processor has AVX: the radial zones wait on their square roots
// and divisions, and eight lanes halve their count. Each lane takes the four-lane operations in
// their order (no fused multiply-add), so the bits are the same. Returns the first block it left
// to the four-lane walk (a last lone block, or none).
__attribute__((target("avx"))) size_t ApplyZones8(const PreparedZone* zones, size_t count, bool anyRadial, ParticleSystemParticles& p, size_t begin, size_t end)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 largest = _mm256_set1_ps(std::numeric_limits<float>::max());
    size_t first = begin;
    // Goes on only while the second block of four holds at least one particle of the range. With
    // begin 0 and end 12 it takes 0 to 7 and returns 8; with end 13 it also takes 8 to 15 and
    // returns 16. It therefore never touches a block the four-lane walk would not have touched.
    for (; first + 4 < end; first += 8)
    {
        __m256 vx = _mm256_loadu_ps(&p.velocity.x[first]);
        __m256 vy = _mm256_loadu_ps(&p.velocity.y[first]);
        __m256 vz = _mm256_loadu_ps(&p.velocity.z[first]);
        // Placeholders that keep the variables initialised: without a radial zone in the group
        // nothing reads the positions, and their loads are saved.
        __m256 px = vx, py = vy, pz = vz;
        if (anyRadial)
        {
            px = _mm256_loadu_ps(&p.position.x[first]);
            py = _mm256_loadu_ps(&p.position.y[first]);
            pz = _mm256_loadu_ps(&p.position.z[first]);
        }
        for (size_t k = 0; k < count; ++k)
        {
            const PreparedZone& zone = zones[k];
            // The same four lanes go into both halves, because the lane steps repeat with every
            // block of four.
            const __m256 zx = _mm256_set_m128(zone.x, zone.x);
            const __m256 zy = _mm256_set_m128(zone.y, zone.y);
            const __m256 zz = _mm256_set_m128(zone.z, zone.z);
            if (!zone.radial)
            {
                vx = _mm256_add_ps(vx, zx);
                vy = _mm256_add_ps(vy, zy);
                vz = _mm256_add_ps(vz, zz);
                continue;
            }
            const __m256 dx = _mm256_sub_ps(zx, px);
            const __m256 dy = _mm256_sub_ps(zy, py);
            const __m256 dz = _mm256_sub_ps(zz, pz);
            const __m256 squared = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
            __m256 e = _mm256_min_ps(_mm256_div_ps(one, _mm256_sqrt_ps(squared)), largest);
            e = _mm256_min_ps(_mm256_mul_ps(e, _mm256_set1_ps(0.99999982f)), largest);
            const __m256 inverse =
                _mm256_mul_ps(_mm256_mul_ps(e, half), _mm256_sub_ps(_mm256_set1_ps(3.0000002f), _mm256_mul_ps(squared, _mm256_mul_ps(e, e))));
            // q is distance over radius, clamped to 0..1; squared × inverse is the distance
            // without another square root. At distance 2 in a radius of 4: 4 × 0.5 × 0.25 = 0.5, a
            // falloff of 0.75. Beyond the radius q is 1 and the falloff 0, which is what keeps
            // particles outside the sphere unmoved.
            const __m256 q = _mm256_min_ps(one,
                _mm256_max_ps(_mm256_setzero_ps(), _mm256_mul_ps(_mm256_mul_ps(squared, inverse), _mm256_set_m128(zone.inverseRadius, zone.inverseRadius))));
            const __m256 falloff = _mm256_sub_ps(one, _mm256_mul_ps(q, q));
            // On the centre itself the refinement multiplies 0 by an overflowed e² and yields NaN,
            // which passes through the minimum and maximum. The comparison is false there, and the
            // mask turns the push into 0 before it can reach a velocity.
            const __m256 away = _mm256_cmp_ps(squared, _mm256_set1_ps(1e-30f), _CMP_GT_OS);
            const __m256 push = _mm256_and_ps(away, _mm256_mul_ps(_mm256_mul_ps(inverse, falloff), _mm256_set_m128(zone.strength, zone.strength)));
            // dx × inverse is the unit direction, so the size of the push is falloff × strength:
            // dx = 2, inverse 0.5, falloff 0.75 and strength 1 add 2 × 0.375 = 0.75.
            vx = _mm256_add_ps(vx, _mm256_mul_ps(dx, push));
            vy = _mm256_add_ps(vy, _mm256_mul_ps(dy, push));
            vz = _mm256_add_ps(vz, _mm256_mul_ps(dz, push));
        }
        _mm256_storeu_ps(&p.velocity.x[first], vx);
        _mm256_storeu_ps(&p.velocity.y[first], vy);
        _mm256_storeu_ps(&p.velocity.z[first], vz);
    }
    return first;
}
} // namespace

float GetWindZonePulsedStrength(float windMain, float pulseMagnitude, float pulseFrequency, float time)
{
    // The cosines run at 1, 0.375 and 0.05 times the base rate, so the pattern repeats only when
    // time × frequency has grown by 80. At time 0 all three are 1: a magnitude of 0.5 and a main
    // strength of 2 give (3 × 0.333 × 0.5 + 1) × 2 = 2.999. A magnitude of 0 leaves the main
    // strength steady.
    const float a = kPi * time * pulseFrequency;
    return ((std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f * pulseMagnitude + 1.0f) * windMain;
}

ExternalForcesModule::ExternalForcesModule() : ParticleSystemModule(kParticleModuleExternalForces)
{
    Reset();
}

void ExternalForcesModule::Reset()
{
    SetEnabled(false);
    multiplier = 1.0f;
    NotifyReset();
}

// Releasing first means a second call does not leak the earlier snapshot, but it also means the
// context's pointer must be null or valid on entry. With no zones, or when the allocation fails,
// the count stays 0 and Update returns at once, so that update simply has no wind.
void ExternalForcesModule::BeginWindZones(ParticleSystemUpdateContext& context)
{
    ReleaseWindZones(context);
    const size_t count = GetWindManager().GetZones().size();
    const TimeManager* time = GetTimeManager();
    context.windTime = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    if (count == 0)
        return;
    context.windZones = static_cast<WindZoneSample*>(AllocateMemory(sizeof(WindZoneSample) * count, 16, kMemTempJobAlloc));
    if (context.windZones == nullptr)
        return;
    // The allocation is raw memory, so each sample is constructed before the count below makes it
    // visible.
    for (size_t i = 0; i < count; ++i)
        ::new (&context.windZones[i]) WindZoneSample();
    // Until GatherWindZones runs, this is the capacity of the array.
    context.windZoneCount = count;
}

// Needs BeginWindZones to have run on the same context; without an array the count is 0 and the
// loop does nothing.
void ExternalForcesModule::GatherWindZones(ParticleSystemUpdateContext& context)
{
    const dynamic_array<WindZone*>& zones = GetWindManager().GetZones();
    // The list may only have shrunk since the array was made: never more samples than it holds.
    const size_t count = zones.size() < context.windZoneCount ? zones.size() : context.windZoneCount;
    for (size_t i = 0; i < count; ++i)
    {
        const WindZone& zone = *zones[i];
        WindZoneSample& sample = context.windZones[i];
        // Starting from a fresh sample gives a zone without a game object or Transform the default
        // place and axis.
        sample = WindZoneSample();
        const GameObject* gameObject = zone.GetGameObjectPtr();
        const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform != nullptr)
        {
            const Matrix4x4f m = transform->GetLocalToWorldMatrix();
            // Elements 12 to 14 are the matrix's translation and 8 to 10 its third column, the z
            // axis.
            sample.position = Vector3f(m[12], m[13], m[14]);
            sample.direction = Vector3f(m[8], m[9], m[10]);
        }
        sample.mode = zone.GetMode();
        sample.radius = zone.GetRadius();
        // The pulse is worked out once here, so all passes of the update see the same strength.
        sample.strength =
            GetWindZonePulsedStrength(zone.GetWindMain(), zone.GetWindPulseMagnitude(), zone.GetWindPulseFrequency(), context.windTime);
    }
    // Lowered to the samples really written: with room for five and three zones left, the passes
    // read three.
    context.windZoneCount = count;
}

// Clearing the pointer and the count makes a repeated call harmless. The samples are freed without
// a destructor call, so WindZoneSample has to stay trivially destructible.
void ExternalForcesModule::ReleaseWindZones(ParticleSystemUpdateContext& context)
{
    if (context.windZones != nullptr)
        FreeMemory(context.windZones, kMemTempJobAlloc);
    context.windZones = nullptr;
    context.windZoneCount = 0;
}

// Velocities and positions are loaded and stored in whole blocks of four from `begin`, so the
// arrays must reach to the end of the last block even when `end` falls inside it.
void ExternalForcesModule::Update(const ParticleSystemUpdateContext& context, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemState& state, ParticleSystemParticles& p, size_t begin, size_t end, const float deltaTimes[4]) const
{
    if (context.windZoneCount == 0 || context.windZones == nullptr)
        return;
    const bool world = settings.moveWithTransform == kParticleSimulationWorld;
    const Matrix4x4f& frame = state.worldToLocal;
    // The box is compared with zone centres in simulation space, so the state's bounds must be in
    // that space and enclose the particles; a zone is dropped on their word alone.
    const Vector3f boundsCenter = (state.boundsMin + state.boundsMax) * 0.5f;
    const AABB box(boundsCenter, (state.boundsMax - state.boundsMin) * 0.5f);
    // The zones that reach the system, set up once and applied to each block in their order, so
    // that the particles are read and written once per group of zones rather than once per zone.
    PreparedZone prepared[kZonesPerWalk];
    const __m128 steps = _mm_loadu_ps(deltaTimes);
    size_t z = 0;
    // z runs on inside the inner loop. Twenty zones that all take effect are walked as groups of
    // 8, 8 and 4.
    while (z < context.windZoneCount)
    {
        size_t count = 0;
        bool anyRadial = false;
        for (; z < context.windZoneCount && count < kZonesPerWalk; ++z)
        {
            const WindZoneSample& sample = context.windZones[z];
            const float g = sample.strength * multiplier;
            // count goes up only at the end of the loop body, so a zone that is skipped leaves its
            // slot to the next one.
            PreparedZone& zone = prepared[count];
            if (sample.mode == WindZone::kSpherical)
            {
                const Vector3f c = world ? sample.position : frame.MultiplyPoint3(sample.position);
                // A zone that reaches no part of the system's box reaches none of its particles.
                if (!(box.SqrDistance(c) < sample.radius * sample.radius))
                    continue;
                zone.radial = true;
                zone.x = _mm_set1_ps(c.x);
                zone.y = _mm_set1_ps(c.y);
                zone.z = _mm_set1_ps(c.z);
                // A radius of 0 cannot get here: no squared distance is below 0, so the test above
                // has already dropped it.
                zone.inverseRadius = _mm_set1_ps(1.0f / sample.radius);
                zone.strength = _mm_mul_ps(_mm_set1_ps(g), steps);
                anyRadial = true;
            }
            else if (sample.mode == WindZone::kDirectional)
            {
                const Vector3f v = world ? sample.direction : frame.MultiplyVector3(sample.direction);
                const __m128 push = _mm_mul_ps(_mm_set1_ps(g), steps);
                zone.radial = false;
                // Axis, strength and step are multiplied once here, which leaves a single addition
                // per axis and block in the walks.
                zone.x = _mm_mul_ps(_mm_set1_ps(v.x), push);
                zone.y = _mm_mul_ps(_mm_set1_ps(v.y), push);
                zone.z = _mm_mul_ps(_mm_set1_ps(v.z), push);
            }
            else
                continue;
            ++count;
        }
        // An empty group means that z has reached the last zone, so this ends the outer loop.
        if (count == 0)
            continue;
        size_t first = begin;
        if (ParticleProcessorHasAvx())
            first = ApplyZones8(prepared, count, anyRadial, p, begin, end);
        // After the AVX walk at most one block is left; without AVX this loop takes the whole
        // range.
        for (; first < end; first += 4)
        {
            __m128 vx = _mm_loadu_ps(&p.velocity.x[first]);
            __m128 vy = _mm_loadu_ps(&p.velocity.y[first]);
            __m128 vz = _mm_loadu_ps(&p.velocity.z[first]);
            __m128 px = vx, py = vy, pz = vz;
            if (anyRadial)
            {
                px = _mm_loadu_ps(&p.position.x[first]);
                py = _mm_loadu_ps(&p.position.y[first]);
                pz = _mm_loadu_ps(&p.position.z[first]);
            }
            for (size_t k = 0; k < count; ++k)
            {
                const PreparedZone& zone = prepared[k];
                if (!zone.radial)
                {
                    vx = _mm_add_ps(vx, zone.x);
                    vy = _mm_add_ps(vy, zone.y);
                    vz = _mm_add_ps(vz, zone.z);
                    continue;
                }
                const __m128 dx = _mm_sub_ps(zone.x, px);
                const __m128 dy = _mm_sub_ps(zone.y, py);
                const __m128 dz = _mm_sub_ps(zone.z, pz);
                const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
                const __m128 inverse = InverseDistances(squared);
                // Zero and one stand first in the maximum and minimum as in ApplyZones8: these
                // instructions return their second operand when one is NaN, so the operand order
                // is part of keeping both walks equal.
                const __m128 q = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_mul_ps(squared, inverse), zone.inverseRadius)));
                // (1 − q²) toward the centre; nothing for a particle on it.
                const __m128 falloff = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(q, q));
                const __m128 away = _mm_cmpgt_ps(squared, _mm_set1_ps(1e-30f));
                const __m128 push = _mm_and_ps(away, _mm_mul_ps(_mm_mul_ps(inverse, falloff), zone.strength));
                vx = _mm_add_ps(vx, _mm_mul_ps(dx, push));
                vy = _mm_add_ps(vy, _mm_mul_ps(dy, push));
                vz = _mm_add_ps(vz, _mm_mul_ps(dz, push));
            }
            _mm_storeu_ps(&p.velocity.x[first], vx);
            _mm_storeu_ps(&p.velocity.y[first], vy);
            _mm_storeu_ps(&p.velocity.z[first], vz);
        }
    }
}

void ExternalForcesModule::CollectAnimatedProperties(const ModulePropertyBinding& self, std::vector<AnimatedPropertyEntry>& entries)
{
    AppendAnimatedProperties(self, entries, kExternalForcesPropertyNames, int32_t(kAnimatedPropertyCount), kExternalForcesPropertyIsBoolean);
}

float ExternalForcesModule::GetAnimatedProperty(ParticleSystem& system, uint32_t index)
{
    const ExternalForcesModule& m = system.GetModules().externalForces;
    if (index == 0)
        return m.GetEnabled() ? 1.0f : 0.0f;
    return index == 1 ? m.multiplier : 0.0f;
}

void ExternalForcesModule::SetAnimatedProperty(ParticleSystem& system, uint32_t index, float value)
{
    // Past this test each index other than 0 means the multiplier, so a foreign index must not get
    // through.
    if (index >= kAnimatedPropertyCount)
        return;
    // Passes read the module while a job runs, so the job is finished before a setting changes.
    system.SyncJobs(true);
    ExternalForcesModule& m = system.GetModules().externalForces;
    if (index == 0)
        m.SetEnabled(AnimatedPropertyFlag(value));
    else
        m.multiplier = value;
}

// The base class writes its part first; the order of the calls is the order of the stored fields.
template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(multiplier, "multiplier");
}
// The template's body is in this source file, so the transfer types it is used with are
// instantiated here.
QUELT_INSTANTIATE_PARTICLE_MODULE_TRANSFERS(ExternalForcesModule)
