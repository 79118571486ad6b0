/*
 * Keeps the list of wind zones and sums their effect on a box, either as a pulsing force with
 * turbulence in w or as a steady direction for one mode. Both queries walk the zones in joining
 * order and share the helpers for position, forward axis, falloff and sample point. The list holds
 * plain pointers and does not own the zones, so a zone must be removed before it is destroyed.
 */
#include "Runtime/Terrain/Wind/WindManager.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Terrain/Wind/WindZone.h"

WindManager::WindManager() : m_Zones(kMemWind)
{
}

WindManager::~WindManager()
{
    m_Zones.clear();
    m_Zones.shrink_to_fit();
}

void WindManager::AddZone(WindZone& zone)
{
    // Removing first keeps a zone from being listed twice; adding a listed zone moves it to the
    // end.
    RemoveZone(zone);
    m_Zones.push_back(&zone);
}

void WindManager::RemoveZone(WindZone& zone)
{
    WindZone** found = std::find(m_Zones.begin(), m_Zones.end(), &zone);
    if (found == m_Zones.end())
        return;
    // Shifts the later zones down by one to keep their order: removing B from [A, B, C] leaves [A,
    // C].
    std::move(found + 1, m_Zones.end(), found);
    m_Zones.pop_back();
    if (m_Zones.empty())
        m_Zones.shrink_to_fit();
}

// The result swings around 1 by at most 0.999 * magnitude, so a magnitude above about 1.001 can
// turn the wind around for a moment.
float ComputeWindPulse(float a, float magnitude)
{
    return (std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a)) * 0.333f * magnitude + 1.0f;
}

namespace
{
// A spherical zone needs only its position and a directional one only its forward axis: each
// query asks its zones for the one it uses (the tree wind asks once per tree).
Vector3f PositionOf(const WindZone& zone)
{
    const Transform* transform = GetTransformOfObject(&zone);
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

Vector3f ForwardOf(const WindZone& zone)
{
    const Transform* transform = GetTransformOfObject(&zone);
    return transform != nullptr ? NormalizeSafe(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)))
                                : Vector3f(0.0f, 0.0f, 1.0f);
}

/// A spherical zone's falloff at `bounds`, positive only within its radius. A radius of 0 gives
/// 0 / 0 for a box holding the zone's position: the caller's !(f > 0) skips that too.
float SphericalFalloff(const WindZone& zone, const Vector3f& position, const AABB& bounds)
{
    // The falloff follows the squared distance: 5 away from a zone of radius 10 it is still 1 - 25
    // / 100 = 0.75.
    const float radius = zone.GetRadius();
    return 1.0f - bounds.SqrDistance(position) / (radius * radius);
}

Vector3f SamplePoint(const AABB& bounds)
{
    return Vector3f(bounds.m_Center.x, bounds.m_Center.y + bounds.m_Extent.y * 0.5f, bounds.m_Center.z);
}
} // namespace

Vector4f WindManager::ComputeWindForce(const AABB& bounds) const
{
    Vector4f force(0.0f, 0.0f, 0.0f, 0.0f);
    const TimeManager* time = GetTimeManager();
    const float t = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    const Vector3f& c = bounds.m_Center;
    for (const WindZone* zone : m_Zones)
    {
        // The box's x and z shift the phase, so boxes in different places do not pulse in step.
        const float a = 0.1f * c.x + t * 3.1415927f * zone->GetWindPulseFrequency() + 0.1f * c.z;
        const float pulse = ComputeWindPulse(a, zone->GetWindPulseMagnitude());
        Vector3f direction;
        float f;
        if (zone->IsDirectional())
        {
            direction = ForwardOf(*zone);
            f = pulse;
        }
        else
        {
            const Vector3f position = PositionOf(*zone);
            f = SphericalFalloff(*zone, position, bounds);
            // Written as a negation so that a NaN falloff is skipped as well; f <= 0 would let it
            // through.
            if (!(f > 0.0f))
                continue;
            direction = NormalizeSafe(SamplePoint(bounds) - position);
            f *= pulse;
        }
        const Vector3f steady = direction * (zone->GetWindMain() * f);
        force.x += steady.x;
        force.y += steady.y;
        force.z += steady.z;
        force.w += zone->GetWindTurbulence() * f;
    }
    return force;
}

Vector3f WindManager::ComputeWindDirection(const AABB& bounds, int32_t mode) const
{
    Vector3f sum = Vector3f::zero;
    for (const WindZone* zone : m_Zones)
    {
        if (zone->GetMode() != mode)
            continue;
        if (zone->IsDirectional())
        {
            sum = sum + ForwardOf(*zone) * zone->GetWindMain();
            continue;
        }
        const Vector3f position = PositionOf(*zone);
        // The falloff serves as a yes or no here: neither it nor the pulse scales the direction.
        if (SphericalFalloff(*zone, position, bounds) > 0.0f)
            sum = sum + NormalizeSafe(SamplePoint(bounds) - position) * zone->GetWindMain();
    }
    return sum;
}

WindManager& GetWindManager()
{
    // Built on the first call and shared by all callers from then on.
    static WindManager manager;
    return manager;
}
