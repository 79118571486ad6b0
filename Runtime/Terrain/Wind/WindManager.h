#pragma once
// The process's wind field: the enabled and active wind zones, in the order they joined. Trees
// and particles sample it for a force (with the zones' pulsing and turbulence) or a plain
// direction. The list's storage is held only while it has zones. Main thread.
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class WindZone;

class WindManager
{
public:
    WindManager();
    ~WindManager();
    WindManager(const WindManager&) = delete;
    WindManager& operator=(const WindManager&) = delete;

    /// Appends `zone`, moving it to the end when it is listed already.
    void AddZone(WindZone& zone);
    void RemoveZone(WindZone& zone);
    const dynamic_array<WindZone*>& GetZones() const { return m_Zones; }

    /// The sum of the zones' forces at `bounds`: direction times strength in x, y, z and the
    /// turbulence in w, pulsed by the time since the level loaded.
    Vector4f ComputeWindForce(const AABB& bounds) const;
    /// The sum over the zones of mode `mode` of their direction times main strength, without
    /// pulsing, falloff or turbulence.
    Vector3f ComputeWindDirection(const AABB& bounds, int32_t mode) const;

private:
    dynamic_array<WindZone*> m_Zones;
};

WindManager& GetWindManager();

/// The pulsing of a zone's strength at phase `a`.
float ComputeWindPulse(float a, float magnitude);
