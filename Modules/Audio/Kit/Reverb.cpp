/*
 * Holds the settings of one reverb sphere and forwards the audible ones to the DSP unit that
 * produces its sound. Property changes are stored and passed to the unit under the system's DSP
 * lock, while position, distances and the active flag are only stored here, for use through Weight
 * and Active. The reverb owns its unit: release takes the reverb out of the system, then releases
 * the unit and finally frees the object itself.
 */
#include "Modules/Audio/Kit/Reverb.h"

#include <algorithm>
#include <cmath>

#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/System.h"

namespace FMOD
{
namespace
{
// The SFX reverb unit's parameter indices (SfxReverbDSP.h).
enum UnitParameter
{
    kDryLevel = 0,
    kRoom = 1,
    kRoomHF = 2,
    kDecayTime = 3,
    kDecayHFRatio = 4,
    kReflections = 5,
    kReflectDelay = 6,
    kReverbLevel = 7,
    kReverbDelay = 8,
    kDiffusion = 9,
    kDensity = 10,
    kHFReference = 11,
    kRoomLF = 12,
    kLFReference = 13,
};

// The starting record, whose silence rests on Room being at its floor. Fields not named here are 0
// from the value-initialisation, among them Reverb, RoomHF and RoomLF.
FMOD_REVERB_PROPERTIES SilentProperties()
{
    FMOD_REVERB_PROPERTIES properties{};
    properties.Environment = -1;
    properties.EnvDiffusion = 1.0f;
    properties.Room = -10000;
    properties.DecayTime = 1.0f;
    properties.DecayHFRatio = 0.5f;
    properties.DecayLFRatio = 1.0f;
    properties.Reflections = -10000;
    properties.ReflectionsDelay = 0.02f;
    properties.ReverbDelay = 0.04f;
    properties.ModulationTime = 0.25f;
    properties.HFReference = 5000.0f;
    properties.LFReference = 250.0f;
    properties.Diffusion = 100.0f;
    properties.Density = 100.0f;
    return properties;
}

bool Finite(const FMOD_VECTOR& vector)
{
    return std::isfinite(vector.x) && std::isfinite(vector.y) && std::isfinite(vector.z);
}
} // namespace

Reverb::Reverb(System& system, DSP& unit) : m_System(system), m_Unit(unit), m_Properties(SilentProperties())
{
    // Set once here and left alone by setProperties, so no later change of properties can bring
    // the dry signal back into the unit's output.
    m_Unit.setParameter(kDryLevel, -10000.0f);
    // Pushes the starting record into the unit, whose own defaults may differ, so that
    // getProperties and the unit agree from the start.
    setProperties(&m_Properties);
}

Reverb::~Reverb() = default;

FMOD_RESULT Reverb::release()
{
    // Unlinking comes first so that the system no longer lists a reverb whose unit is gone. The
    // object is deleted last and must not be used by the caller after this returns.
    m_System.Unlink(*this);
    m_Unit.release();
    AudioKitDelete(this, "reverb");
    return FMOD_OK;
}

FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float minDistance, float maxDistance)
{
    // All checks come before any store, so a refused call leaves the position and both distances
    // as they were.
    if ((position != nullptr && !Finite(*position)) || !std::isfinite(minDistance) || !std::isfinite(maxDistance))
        return FMOD_ERR_INVALID_FLOAT;
    if (minDistance < 0.0f || maxDistance < minDistance)
        return FMOD_ERR_INVALID_PARAM;
    // The mixer must not combine a new position with old distances, so the three values change
    // under one lock.
    AudioKitDSPLock lock(m_System);
    if (position != nullptr)
        m_Position = *position;
    m_MinDistance = minDistance;
    m_MaxDistance = maxDistance;
    return FMOD_OK;
}

FMOD_RESULT Reverb::get3DAttributes(FMOD_VECTOR* position, float* minDistance, float* maxDistance)
{
    if (position != nullptr)
        *position = m_Position;
    if (minDistance != nullptr)
        *minDistance = m_MinDistance;
    if (maxDistance != nullptr)
        *maxDistance = m_MaxDistance;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    const FMOD_REVERB_PROPERTIES& p = *properties;
    // Lists just the float fields that reach the unit. The level fields it receives are integers
    // and cannot be non-finite, and the remaining fields are merely stored.
    const float heard[] = {p.DecayTime, p.DecayHFRatio, p.ReflectionsDelay, p.ReverbDelay, p.HFReference, p.LFReference,
        p.Diffusion, p.Density};
    for (const float value : heard)
    {
        if (!std::isfinite(value))
            return FMOD_ERR_INVALID_FLOAT;
    }
    // The unit holds each value to its range; one lock for the whole record, so that a block
    // never hears half of it.
    AudioKitDSPLock lock(m_System);
    // Stores the record as given, so getProperties returns the caller's values even where the unit
    // holds them to a narrower range.
    m_Properties = p;
    m_Unit.setParameter(kRoom, static_cast<float>(p.Room));
    m_Unit.setParameter(kRoomHF, static_cast<float>(p.RoomHF));
    m_Unit.setParameter(kRoomLF, static_cast<float>(p.RoomLF));
    m_Unit.setParameter(kDecayTime, p.DecayTime);
    m_Unit.setParameter(kDecayHFRatio, p.DecayHFRatio);
    m_Unit.setParameter(kReflections, static_cast<float>(p.Reflections));
    m_Unit.setParameter(kReflectDelay, p.ReflectionsDelay);
    m_Unit.setParameter(kReverbLevel, static_cast<float>(p.Reverb));
    m_Unit.setParameter(kReverbDelay, p.ReverbDelay);
    m_Unit.setParameter(kHFReference, p.HFReference);
    m_Unit.setParameter(kLFReference, p.LFReference);
    m_Unit.setParameter(kDiffusion, p.Diffusion);
    m_Unit.setParameter(kDensity, p.Density);
    return FMOD_OK;
}

FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    if (properties == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *properties = m_Properties;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setActive(bool active)
{
    // The mixer reads the flag under this lock, so a change falls between blocks and not in the
    // middle of one.
    AudioKitDSPLock lock(m_System);
    m_Active = active;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getActive(bool* active)
{
    if (active == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *active = m_Active;
    return FMOD_OK;
}

FMOD_RESULT Reverb::setUserData(void* userData)
{
    m_UserData = userData;
    return FMOD_OK;
}

FMOD_RESULT Reverb::getUserData(void** userData)
{
    if (userData == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userData = m_UserData;
    return FMOD_OK;
}

float Reverb::Weight(const FMOD_VECTOR& listener) const
{
    // Computed in double, where even the squared difference of very large floats stays finite.
    const double dx = static_cast<double>(listener.x) - m_Position.x;
    const double dy = static_cast<double>(listener.y) - m_Position.y;
    const double dz = static_cast<double>(listener.z) - m_Position.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Testing the minimum first makes a point exactly on the edge count as inside when both
    // distances are equal. Together the two tests also keep a zero span from reaching the division
    // below.
    if (distance <= m_MinDistance)
        return 1.0f;
    if (distance >= m_MaxDistance)
        return 0.0f;
    // With distances 10 and 30, a listener 15 away gets (30 - 15) / (30 - 10) = 0.75.
    return static_cast<float>((m_MaxDistance - distance) / (static_cast<double>(m_MaxDistance) - m_MinDistance));
}
}
