/*
 * Tests movement that has already been applied: each particle's step is rebuilt from its velocity
 * and cast as a ray from where it began. The ray and the bounce are computed in world space, and
 * the result is turned back into the particles' space. Particles without a hit are left untouched
 * and do not widen the bounds, so the bounds passed in must already cover them.
 */
#include "Runtime/Particles/Legacy/LegacyParticleCollision.h"

#include <cmath>

namespace
{
constexpr float kCollisionMinStep = 0.00001f;
// Slightly over half the size, so a particle of size 2 rests 1.02 from the surface and its edge
// clears it.
constexpr float kCollisionLift = 0.51f;
constexpr int32_t kCollisionTriggerModeDefault = 0;
} // namespace

void CollideLegacyParticles(dynamic_array<LegacyParticle>& particles, const LegacyCollisionSettings& settings,
    float deltaTime, PhysicsQueryInterface& physics, MinMaxAABB& bounds, dynamic_array<int32_t>* hitGameObjects,
    const LegacyCollisionSpace* local)
{
    if (!physics.HasPhysics3D())
        return;
    const float kill2 = settings.minKillVelocity * settings.minKillVelocity;
    size_t count = particles.size();
    size_t i = 0;
    while (i < count)
    {
        LegacyParticle& p = particles[i];
        const Vector3f localStep = p.velocity * deltaTime;
        const Vector3f step = local != nullptr ? local->rotation.MultiplyVector3(localStep) : localStep;
        const Vector3f origin = local != nullptr ? local->rotation.MultiplyVector3(p.position - localStep) + local->position
                                                 : p.position - localStep;
        const float length = Magnitude(step);
        // `!(length >= min)` also skips a particle whose step is NaN.
        if (!(length >= kCollisionMinStep))
        {
            ++i;
            continue;
        }
        const Vector3f direction = step / length;
        const float from[3] = {origin.x, origin.y, origin.z};
        const float along[3] = {direction.x, direction.y, direction.z};
        PhysicsRayHit hit{};
        // The ray reaches half a size past the particle's position so that its edge can hit: size
        // 0.2 and a step of 0.5 cast 0.6.
        if (!physics.Raycast(from, along, settings.collidesWith, kCollisionTriggerModeDefault, &hit,
                0.5f * p.size + length))
        {
            ++i;
            continue;
        }
        const Vector3f point(hit.point[0], hit.point[1], hit.point[2]);
        const Vector3f normal(hit.normal[0], hit.normal[1], hit.normal[2]);
        const Vector3f v = (local != nullptr ? local->rotation.MultiplyVector3(p.velocity) : p.velocity) * settings.bounceFactor;
        // A scaled velocity of (1, -2, 0) on a floor with normal (0, 1, 0) becomes (1, 2, 0).
        const Vector3f bounced = v - 2.0f * Dot(v, normal) * normal;
        const Vector3f lifted = point + normal * (kCollisionLift * p.size);
        // The transpose undoes the rotation only while the matrix is free of scale.
        p.velocity = local != nullptr ? local->rotation.MultiplyVector3Transpose(bounced) : bounced;
        p.position = local != nullptr ? local->rotation.MultiplyVector3Transpose(lifted - local->position) : lifted;
        // Recorded before the removal test, so a hit that kills the particle is reported too.
        if (hitGameObjects != nullptr)
            hitGameObjects->push_back(hit.gameObjectInstanceID);
        p.energy -= settings.energyLoss;
        if (!(p.energy > 0.0f) || SqrMagnitude(p.velocity) < kill2)
        {
            p = particles[count - 1];
            --count;
            continue;
        }
        bounds.Encapsulate(p.position);
        ++i;
    }
    particles.resize_uninitialized(count);
}
