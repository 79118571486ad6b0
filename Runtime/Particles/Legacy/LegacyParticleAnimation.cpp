/*
 * Advances one emitter's particles by a frame in a single pass that closes the gaps left by the
 * dead, and blends each colour from packed keys. The keys are reversed once per call so that the
 * life left can index them directly. Survivors take three random draws each, so array order
 * decides which force a particle receives.
 */
#include "Runtime/Particles/Legacy/LegacyParticleAnimation.h"

#include <algorithm>
#include <cmath>

namespace
{
// Just below 4, so the truncated index is at most 3 and k + 1 stays within the five keys.
constexpr float kLegacyColorLastKey = 4.0f - 0.00001f;
} // namespace

ColorRGBA32 LegacyAnimatedColor(const uint32_t reversedKeys[5], float energy, float startEnergy)
{
    // A start energy of 0 divides to infinity, and NaN falls to the death colour too.
    float t = energy * 4.0f / startEnergy;
    // Infinity and NaN both fail the comparison and take this upper limit, next to
    // reversedKeys[4].
    t = !(t < kLegacyColorLastKey) ? kLegacyColorLastKey : t;
    t = !(t > 0.0f) ? 0.0f : t;
    const int k = static_cast<int>(t);
    const uint32_t c0 = reversedKeys[k];
    const uint32_t c1 = reversedKeys[k + 1];
    // An energy of 1.25 out of 2 gives t = 2.5, so k = 2 and f = 128, half of the 256 that the
    // shift by 8 divides by.
    const uint32_t f = static_cast<uint32_t>((t - static_cast<float>(k)) * 255.0f + 0.5f);
    // One multiplication blends two channels lying 16 bits apart, and the last mask drops what
    // spills between them.
    const uint32_t rb = (((((c1 & 0x00FF00FFu) - (c0 & 0x00FF00FFu)) * f) >> 8) + (c0 & 0x00FF00FFu)) & 0x00FF00FFu;
    const uint32_t ga = ((((c1 >> 8) & 0x00FF00FFu) - ((c0 & 0xFF00FF00u) >> 8)) * f + (c0 & 0xFF00FF00u)) & 0xFF00FF00u;
    return ColorRGBA32::FromPacked(rb | ga);
}

void AnimateLegacyParticles(dynamic_array<LegacyParticle>& particles, const LegacyAnimationSettings& settings,
    float deltaTime, Rand& random, MinMaxAABB& bounds)
{
    const Vector3f axis = settings.rotationAxis * deltaTime;
    // The power makes damping independent of the frame rate: two steps of half a second multiply
    // to the same factor as one of a second.
    const float damping = std::pow(settings.damping, deltaTime);
    const float growth = std::pow(1.0f + settings.sizeGrow, deltaTime);
    const Vector3f force = settings.force * deltaTime;
    const Vector3f rndForce = settings.rndForce * deltaTime;
    uint32_t keys[5];
    for (int i = 0; i < 5; ++i)
        keys[i] = settings.colorKeys[4 - i].ToPacked();

    bounds.Init();
    size_t count = particles.size();
    size_t i = 0;
    while (i < count)
    {
        LegacyParticle& p = particles[i];
        p.energy -= deltaTime;
        // `!(energy > 0)` also removes a particle whose energy became NaN.
        if (!(p.energy > 0.0f))
        {
            // i stays put because the particle moved here has not been aged yet.
            p = particles[count - 1];
            --count;
            continue;
        }
        if (settings.animateColor)
            p.color = LegacyAnimatedColor(keys, p.energy, p.startEnergy);

        const float r1 = random.GetFloat();
        const float r2 = random.GetFloat();
        const float r3 = random.GetFloat();
        Vector3f v;
        v.z = p.velocity.z * damping + force.z + rndForce.z * (1.0f - 2.0f * r1);
        v.y = p.velocity.y * damping + force.y + rndForce.y * (1.0f - 2.0f * r2);
        v.x = p.velocity.x * damping + force.x + rndForce.x * (1.0f - 2.0f * r3);
        p.velocity = v + Cross(axis, v);
        p.position += p.velocity * deltaTime;
        p.size *= growth;
        bounds.Encapsulate(p.position);
        p.rotation += p.angularVelocity * deltaTime;
        ++i;
    }
    particles.resize_uninitialized(count);
}

float LegacyMaxGrownSize(float maxStartSize, float sizeGrow, float maxEnergy)
{
    // With shrinking, the starting size is the largest. Otherwise size 2 growing by 0.5 for 2
    // seconds reaches 4.5.
    return sizeGrow < 0.0f ? maxStartSize : maxStartSize * std::pow(1.0f + sizeGrow, maxEnergy);
}

bool LegacyAnimatorShouldAutodestruct(int state, bool worldPlaying, bool hasEverEmitted, bool emitNow)
{
    return state != 0 && worldPlaying && (state == 2 || (hasEverEmitted && !emitNow));
}
