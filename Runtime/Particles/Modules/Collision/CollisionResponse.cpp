/*
 * Turns collision candidates into changes of the particles. ApplyCollisions first draws bounce,
 * lifetime loss and dampen for the whole list, then walks it from last to first: it ages the
 * particle, mirrors its position and velocity about the candidate's normal, triggers the collision
 * sub-emitters and records an event. A killed particle only gets an age past 100 here; it keeps
 * its slot. Candidates name particles by index, so the particles must not be reordered or removed
 * between the search and this step. SortCollisionEvents is a separate pass over the events
 * recorded so far.
 */
#include "Runtime/Particles/Modules/Collision/CollisionResponse.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Curves/MinMaxCurve.h"
#include "Runtime/Particles/Random/ParticleRandom.h"
#include "Runtime/Particles/Simulation/ParticleSubEmitterEmission.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"
#include "Runtime/Particles/System/ParticleSystemUpdateContext.h"

namespace
{
// As a float this is the next value above 100, so a test for "age > 100" holds, which exactly 100
// would fail.
constexpr float kKilledAgePercent = 100.00001f;
constexpr float kParallelMotion = 1.1920929e-07f;
// Three arrays of up to 496 candidates fit the stack; more go to the temporary allocator.
constexpr size_t kStackValueBytes = 2000;

// The three per-candidate values, on the stack when they fit.
class CollisionValueArrays
{
public:
    explicit CollisionValueArrays(size_t count)
    {
        // Rounded up to whole blocks of four, because the curves are evaluated four lanes at a
        // time: 5 candidates give 8 slots, and the last block writes slots 4 to 7.
        m_Padded = (count + 3) & ~size_t(3);
        const size_t bytes = m_Padded * sizeof(float);
        for (int32_t k = 0; k < 3; ++k)
        {
            if (bytes + 15 < kStackValueBytes)
            {
                m_Values[k] = m_Stack[k];
            }
            else
            {
                m_Heap[k] = static_cast<float*>(AllocateMemory(bytes, 16, kMemTempAlloc));
                m_Values[k] = m_Heap[k];
            }
        }
    }
    ~CollisionValueArrays()
    {
        for (float* heap : m_Heap)
        {
            if (heap != nullptr)
                FreeMemory(heap, kMemTempAlloc);
        }
    }
    // A copy would point into the other object's stack arrays and free its heap blocks a second
    // time.
    CollisionValueArrays(const CollisionValueArrays&) = delete;
    CollisionValueArrays& operator=(const CollisionValueArrays&) = delete;

    size_t GetPaddedCount() const { return m_Padded; }
    bool UsesHeap() const { return m_Heap[0] != nullptr; }
    float* operator[](int32_t k) { return m_Values[k]; }

private:
    // The row length is a multiple of four floats, so each of the three rows starts on a 16-byte
    // boundary, like the heap blocks.
    alignas(16) float m_Stack[3][kStackValueBytes / sizeof(float) / 4 * 4];
    float* m_Values[3] = {};
    float* m_Heap[3] = {};
    size_t m_Padded = 0;
};

// Evaluates the curve at 0 in all four lanes, with a new draw per lane. Each call advances
// `random`, so the order of the calls decides which numbers a candidate gets.
void EvaluateAtStart(const MinMaxCurve& curve, Rand4& random, float out[4])
{
    uint32_t words[4];
    float draws[4];
    DrawParticleRandom4(random, words, draws);
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    curve.Evaluate4(zero, draws, out);
}

Vector3f ReadPosition(const ParticleSystemParticles& p, size_t i)
{
    return Vector3f(p.position.x[i], p.position.y[i], p.position.z[i]);
}

Vector3f ReadModuleVelocity(const ParticleSystemParticles& p, size_t i)
{
    return Vector3f(p.moduleVelocity.x[i], p.moduleVelocity.y[i], p.moduleVelocity.z[i]);
}
} // namespace

void ApplyCollisions(const CollisionCandidate* candidates, size_t count, const ParticleSystemUpdateContext* context,
    const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleSystemParticles& p,
    const CollisionParameters& parameters, Rand4& random, float deltaTime)
{
    if (count == 0)
        return;
    CollisionValueArrays values(count);
    float* kb = values[0];
    float* loss = values[1];
    float* kd = values[2];
    // Drawn for every candidate, also those the loop below skips, so a skip does not shift the
    // values of the others.
    for (size_t j = 0; j < values.GetPaddedCount(); j += 4)
    {
        float lanes[4];
        EvaluateAtStart(*parameters.bounce, random, lanes);
        for (int32_t k = 0; k < 4; ++k)
            kb[j + k] = 1.0f - lanes[k];
        EvaluateAtStart(*parameters.lifetimeLoss, random, loss + j);
        EvaluateAtStart(*parameters.dampen, random, lanes);
        for (int32_t k = 0; k < 4; ++k)
            kd[j + k] = 1.0f - lanes[k];
    }

    const size_t live = p.GetParticleCount();
    const bool world = settings.moveWithTransform == kParticleSimulationWorld;
    const size_t subEmitterCount = context != nullptr ? context->collisionCount : 0;
    // Read once, before any sub-emitter runs, so all seeds of this call build on the same word.
    const uint32_t parentWord = state.emissionState.random.GetState().x;
    for (size_t c = count; c-- > 0;)
    {
        const CollisionCandidate& candidate = candidates[c];
        const size_t i = size_t(candidate.particleIndex);
        const Vector3f n = candidate.normal;
        Vector3f point = candidate.point;
        const Vector3f x = ReadPosition(p, i);
        const Vector3f animated = ReadModuleVelocity(p, i);
        const Vector3f v = Vector3f(p.velocity.x[i], p.velocity.y[i], p.velocity.z[i]) + animated;
        if (parameters.cache != nullptr)
        {
            // A cached or looked-ahead surface counts only when this step's motion crosses it.
            const Vector3f d = v * deltaTime;
            const float s = Dot(n, d);
            if (std::fabs(s) < kParallelMotion || s >= 0.0f)
                continue;
            // `x` is the position after the step, so the step began at x - d. With the normal up,
            // the surface at height 0, x at -1 and d = -4, the start is 3 and tau = -(3 - 0) / -4
            // = 0.75, a hit within the step.
            const Vector3f x0 = x - d;
            const float tau = -(Dot(n, x0) - Dot(n, point)) / s;
            if (tau < 0.0f || tau > 1.0f)
                continue;
            point = x0 + d * tau;
        }

        float age = p.agePercent[i] + loss[c] * 100.0f;
        if (age > 100.0f)
        {
            age = kKilledAgePercent;
        }
        else
        {
            // Speed before the bounce, module velocity included; a speed exactly on either bound
            // survives.
            const float speedSquared = SqrMagnitude(v);
            if (speedSquared < parameters.minKillSpeedSquared || speedSquared > parameters.maxKillSpeedSquared)
                age = kKilledAgePercent;
        }
        p.agePercent[i] = age;
        const float ageFraction = std::clamp(age * 0.01f, 0.0f, 1.0f);

        // A killed particle is reflected too: its last frame shows it on the open side.
        const Vector3f offset = x - point;
        // Mirrors the overshoot past the contact point, which needs a unit normal. The dampen
        // factor scales the whole vector, the bounce factor then takes its share of the normal
        // part alone: with both settings 0.5, an overshoot of -1 becomes 1, then 0.5, then 0.25 on
        // the open side.
        const Vector3f mirrored = (offset - n * (2.0f * Dot(offset, n))) * kd[c];
        const Vector3f position = mirrored - n * (Dot(n, mirrored) * kb[c]) + point;
        const Vector3f turned = (v - n * (2.0f * Dot(v, n))) * kd[c];
        const Vector3f velocity = turned - n * (Dot(n, turned) * kb[c]);
        p.position.x[i] = position.x;
        p.position.y[i] = position.y;
        p.position.z[i] = position.z;
        // The module velocity is taken out again, so that own plus module velocity adds up to the
        // reflected one.
        p.velocity.x[i] = velocity.x - animated.x;
        p.velocity.y[i] = velocity.y - animated.y;
        p.velocity.z[i] = velocity.z - animated.z;

        for (size_t e = 0; e < subEmitterCount; ++e)
        {
            ParticleEmissionState emission;
            emission.particleSpacing = 0.0f;
            emission.accumulator = 0.0f;
            // The state is rebuilt per sub-emitter, so each one starts from the same seed for this
            // particle.
            emission.random.InitState(p.randomSeed[i] + parentWord);
            TriggerSubEmitter(emission, *context, p, kSubEmitterCollision, e, 0.0f, ageFraction, 0.0001f, 0.0f, i);
        }

        if (p.RecordsCollisionEvents() && candidate.colliderInstanceID != 0)
        {
            Vector3f intersection = point;
            Vector3f normal = n;
            Vector3f eventVelocity = v;
            if (!world)
            {
                intersection = state.localToWorld.MultiplyPoint3(point);
                normal = state.localToWorld.MultiplyVector3(n);
                eventVelocity = state.localToWorld.MultiplyVector3(v);
            }
            p.collisionEvents.push_back(ToCollisionRecord(
                MakeCollisionEvent(intersection, normal, eventVelocity, candidate.colliderInstanceID, candidate.bodyInstanceID)));
        }
    }
    // A sub-emitter that emits into this very system appends; the step keeps its own particles.
    p.Resize(live);
}

void SortCollisionEvents(ParticleSystemParticles& p)
{
    // Groups the events by body; std::sort does not keep the recorded order among events of the
    // same body.
    std::sort(p.collisionEvents.begin(), p.collisionEvents.end(),
        [](const ParticleCollisionEventRecord& a, const ParticleCollisionEventRecord& b) {
            return FromCollisionRecord(a).bodyInstanceID < FromCollisionRecord(b).bodyInstanceID;
        });
}
