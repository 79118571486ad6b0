/*
 * Computes the box that encloses a system's particles and stores it in the system's state, from
 * which the world box is later derived. An empty system gets a tiny box. Otherwise the box comes
 * from the particles themselves or, for a system with closed-form motion that no script has
 * modified, from the largest lifetime, speed and forces its settings allow. Both ways start from
 * an inverted box, bound the centres first and are then widened by the same size and pivot
 * margins. The world box is right only after the update has run for the current state.
 */
#include "Runtime/Particles/System/ParticleBounds.h"

#include <cmath>

#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
constexpr float kEmptyBoundsHalfSize = 0.00001f;
// A square's corner lies this far from its centre, per unit of its size.
constexpr float kSizeMarginFactor = 0.71f;

// Starts inverted, with min above max, so that the first point added becomes both corners. Until
// then the box holds infinities and must not be stored.
struct BoundsBox
{
    Vector3f min{INFINITY, INFINITY, INFINITY};
    Vector3f max{-INFINITY, -INFINITY, -INFINITY};

    void Add(const Vector3f& point)
    {
        min = Min(min, point);
        max = Max(max, point);
    }
    void Grow(float amount)
    {
        const Vector3f by(amount, amount, amount);
        min -= by;
        max += by;
    }
};

float CurveMaximum(const MinMaxCurve& curve)
{
    return curve.GetValueRange().maximum;
}

// Compares signed values: a caller that wants the largest magnitude passes absolute values, as the
// pivot step does.
float LargestComponent(const Vector3f& v)
{
    return std::fmax(v.x, std::fmax(v.y, v.z));
}

// Every particle's position, and with stretched billboards the tail it is drawn to.
void AddParticles(BoundsBox& box, const ParticleSystemParticles& p, const ParticleBoundsRenderer* renderer)
{
    const size_t count = p.GetParticleCount();
    const bool stretched = renderer != nullptr && renderer->renderMode == ParticleBoundsRenderer::kRenderModeStretched;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f position(p.position.x[i], p.position.y[i], p.position.z[i]);
        box.Add(position);
        if (!stretched)
            continue;
        const Vector3f velocity(p.velocity.x[i] + p.moduleVelocity.x[i], p.velocity.y[i] + p.moduleVelocity.y[i],
            p.velocity.z[i] + p.moduleVelocity.z[i]);
        const float squared = SqrMagnitude(velocity);
        // A particle at rest has no direction. The 0 avoids the division and drops the length term
        // from the tail.
        const float inverseSpeed = squared <= 1e-30f ? 0.0f : 1.0f / std::sqrt(squared);
        const float size = p.UsesCurrentSize() ? p.currentSize.x[i] : p.size.x[i];
        // The tail lies behind the motion by size * lengthScale plus speed * velocityScale. With
        // velocity (0, 0, 4), size 1, lengthScale 2 and velocityScale 0.5 the factor is 2 / 4 +
        // 0.5 = 1, so the tail is 4 units back.
        box.Add(position - velocity * (size * renderer->lengthScale * inverseSpeed + renderer->velocityScale));
    }
}

// The newest trail point of every particle that has one.
void AddTrailHeads(BoundsBox& box, const ParticleSystemParticles& p)
{
    if (!p.UsesTrailRings())
        return;
    const ParticleTrailRings& rings = p.trailPositions;
    // The rings may cover fewer particles than are alive; particles past their capacity are left
    // out.
    const size_t count = p.GetParticleCount() < rings.GetRingCapacity() ? p.GetParticleCount() : rings.GetRingCapacity();
    for (size_t i = 0; i < count; ++i)
    {
        if (rings.GetCount(i) == 0)
            continue;
        // The modulo keeps the entry index inside the ring.
        const ParticleTrailPosition& head = rings.GetEntry(i, rings.GetHead(i) % rings.GetRingLength());
        box.Add(Vector3f(head.x, head.y, head.z));
    }
}

// Bounds the motion without reading a particle. Each step widens the box left by the one before,
// so fall, velocity and force add up as if every particle had the largest of each.
void AddProcedural(BoundsBox& box, const ParticleSystemState& state, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemModules& modules, const ParticleBoundsRenderer* renderer, const Vector3f& gravity)
{
    const InitialModule& initial = modules.initial;
    const float lifetime = CurveMaximum(initial.startLifetime);
    const ParticleValueRange speed = initial.startSpeed.GetValueRange();
    box.Add(Vector3f());
    // Particles start along the local z axis. With lifetime 5 and speeds from 1 to 3 the box spans
    // z from 0 to 15, and a negative minimum speed extends it behind the origin.
    box.Add(Vector3f(0.0f, 0.0f, lifetime * speed.minimum));
    box.Add(Vector3f(0.0f, 0.0f, lifetime * speed.maximum));

    if (modules.shape.GetEnabled())
    {
        MinMaxAABB shaped(box.min, box.max);
        modules.shape.ExpandBounds(shaped, state.emitterScale, lifetime * speed.minimum, lifetime * speed.maximum);
        box.min = shaped.m_Min;
        box.max = shaped.m_Max;
    }
    // Distance fallen from rest, g * t * t / 2: gravity -9.81 over a lifetime of 2 with modifier 1
    // gives -19.62.
    Vector3f fall = gravity * (0.5f * lifetime * lifetime * initial.gravityModifier.GetScalar());
    // Gravity comes in world space but the box is in the emitter's space unless the system
    // simulates in world space, so the fall is turned into the box's space first.
    if (settings.moveWithTransform != kParticleSimulationWorld)
        fall = state.worldToLocal.MultiplyVector3(fall);
    // Moves just the side the fall points to. The opposite side stays, because young particles
    // have hardly fallen.
    box.min += Min(fall, Vector3f());
    box.max += Max(fall, Vector3f());
    // The box and the box moved by the module's displacement, together.
    const auto addDisplacement = [&box](const MinMaxAABB& extent) {
        box.min = Min(box.min, box.min + extent.m_Min);
        box.max = Max(box.max, box.max + extent.m_Max);
    };
    if (modules.velocity.GetEnabled())
        addDisplacement(modules.velocity.GetExtent(state.worldToLocal, lifetime));
    if (modules.force.GetEnabled())
        addDisplacement(modules.force.GetExtent(state.worldToLocal, lifetime));

    if (renderer != nullptr && renderer->renderMode == ParticleBoundsRenderer::kRenderModeStretched)
    {
        float k = renderer->velocityScale;
        // Multiplied by the speed below, this gives speed * velocityScale + lengthScale * size,
        // the tail length used for single particles. The test keeps a speed near zero out of the
        // division.
        if (speed.maximum > 0.000001f)
            k += std::fabs(renderer->lengthScale) * CurveMaximum(initial.size3D ? initial.startSizeY : initial.startSize)
                / speed.maximum;
        box.Grow(speed.maximum * k);
    }
}

// How far a particle can reach beyond its centre. The order matters: the size modules scale the
// starting size, the result is raised to at least state.maxSize, and the light, mesh and
// simulation scales then multiply whichever was larger.
float SizeMargin(const ParticleSystemState& state, const ParticleSystemReadOnlyState& settings,
    const ParticleSystemModules& modules, const ParticleBoundsRenderer* renderer)
{
    const InitialModule& initial = modules.initial;
    float size = CurveMaximum(initial.startSize);
    if (initial.size3D)
        size = std::fmax(size, std::fmax(CurveMaximum(initial.startSizeY), CurveMaximum(initial.startSizeZ)));
    float margin = kSizeMarginFactor * size;
    auto scaleBy = [&margin](const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, bool separate) {
        float largest = CurveMaximum(x);
        if (separate)
            largest = std::fmax(largest, std::fmax(CurveMaximum(y), CurveMaximum(z)));
        margin *= largest;
    };
    if (modules.size.GetEnabled())
        scaleBy(modules.size.curve, modules.size.y, modules.size.z, modules.size.separateAxes);
    if (modules.sizeBySpeed.GetEnabled())
        scaleBy(modules.sizeBySpeed.curve, modules.sizeBySpeed.y, modules.sizeBySpeed.z, modules.sizeBySpeed.separateAxes);
    margin = std::fmax(margin, state.maxSize);
    // No light is referenced yet: its range counts as 1.
    if (modules.lights.GetEnabled())
        margin *= std::fmax(modules.lights.rangeCurve.GetScalar(), 1.0f);
    // An extent of 0 leaves the margin as it is, where multiplying would collapse it to nothing.
    if (renderer != nullptr && renderer->renderMode == ParticleBoundsRenderer::kRenderModeMesh
        && renderer->largestMeshExtent != 0.0f)
        margin *= renderer->largestMeshExtent;
    // A world-space box never passes through localToWorld later, so the scale has to enter here.
    if (settings.moveWithTransform == kParticleSimulationWorld)
        margin *= LargestComponent(state.simulationScale);
    return margin;
}
} // namespace

void UpdateParticleBounds(ParticleSystemParticles& particles, ParticleSystemState& state,
    const ParticleSystemReadOnlyState& settings, const ParticleSystemModules& modules,
    const ParticleBoundsRenderer* renderer, const Vector3f& gravity)
{
    particles.FillTail();
    BoundsBox box;
    // Returns before the margins are added. The small box has its min below its max, unlike the
    // inverted one, and sits at the emitter.
    if (particles.GetParticleCount() == 0)
    {
        const Vector3f centre = settings.moveWithTransform == kParticleSimulationWorld ? state.localToWorld.GetPosition() : Vector3f();
        state.boundsMin = centre - Vector3f(kEmptyBoundsHalfSize, kEmptyBoundsHalfSize, kEmptyBoundsHalfSize);
        state.boundsMax = centre + Vector3f(kEmptyBoundsHalfSize, kEmptyBoundsHalfSize, kEmptyBoundsHalfSize);
        return;
    }
    // Particles changed by a script need not follow the settings any more, so they are read one by
    // one even where a closed form exists.
    if (!state.supportsProcedural || state.scriptModified)
    {
        AddParticles(box, particles, renderer);
        if (modules.trail.GetEnabled())
            AddTrailHeads(box, particles);
    }
    else
    {
        AddProcedural(box, state, settings, modules, renderer, gravity);
    }
    box.Grow(SizeMargin(state, settings, modules, renderer));
    // The pivot can shift the drawing either way, so its largest magnitude is added on all sides:
    // (0, -0.5, 0) adds 0.5.
    if (renderer != nullptr)
        box.Grow(LargestComponent(Vector3f(std::fabs(renderer->pivot.x), std::fabs(renderer->pivot.y), std::fabs(renderer->pivot.z))));
    state.boundsMin = box.min;
    state.boundsMax = box.max;
}

AABB GetParticleWorldBounds(const ParticleSystemState& state, const ParticleSystemReadOnlyState& settings)
{
    // AABB takes a centre and half sizes: -1 to 3 becomes centre 1 and extent 2.
    const AABB local((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
    if (settings.moveWithTransform == kParticleSimulationWorld)
        return local;
    AABB world;
    TransformAABB(local, state.localToWorld, world);
    return world;
}
