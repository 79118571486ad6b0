#pragma once
// A 3D reverb of the system (System::createReverb): a sphere at a position, heard by the listener
// with the weight
//     w(d) = 1 for d <= minimum, 0 for d >= maximum, (maximum - d) / (maximum - minimum) between,
// d being the distance from listener 0 to the reverb's position (a linear fall-off; with the two
// distances equal, 1 up to them and 0 beyond).
//
// Every block, each playing channel sends what it hands its group (its chain's output, after its
// volume and placement) at the gain g(Room) of its reverb properties' room level (SfxReverbDSP.h:
// -10000 mB sends nothing); the sum of the sends is the input of every active reverb's own SFX
// reverb unit, whose wet output (its dry level at the floor) is added, times w, to the mix after
// the master group. An inactive reverb neither hears the sends nor sounds; an active one whose
// weight is 0 runs on, silent, so that its tail has moved on when the listener comes back.
//
// Of the properties the unit hears Room, RoomHF, RoomLF, DecayTime, DecayHFRatio, Reflections,
// ReflectionsDelay, Reverb, ReverbDelay, HFReference, LFReference, Diffusion and Density (held to
// the unit's ranges); the others are kept for getProperties. A new reverb is active, at the
// origin with both distances 0, its room at the floor (silent). Main thread; the mixer reads the
// reverbs under the system's DSP lock.
#include "Modules/Audio/Kit/AudioKitTypes.h"

namespace FMOD
{
class Reverb
{
public:
    /// Releases its unit and frees it.
    FMOD_RESULT release();
    /// A non-finite value is refused (FMOD_ERR_INVALID_FLOAT), so are a negative minimum and a
    /// maximum below the minimum (FMOD_ERR_INVALID_PARAM); a null position keeps the one held.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float minDistance, float maxDistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* minDistance, float* maxDistance);
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setUserData(void* userData);
    FMOD_RESULT getUserData(void** userData);

    // The kit's own side.
    Reverb(System& system, DSP& unit);
    ~Reverb();
    /// w(d) above for a listener at `listener`.
    float Weight(const FMOD_VECTOR& listener) const;
    bool Active() const { return m_Active; }
    DSP& Unit() const { return m_Unit; }

private:
    System& m_System;
    DSP& m_Unit;
    FMOD_REVERB_PROPERTIES m_Properties;
    FMOD_VECTOR m_Position = {};
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    bool m_Active = true;
    void* m_UserData = nullptr;
};
}
