#pragma once
// A source of wind (class 182): directional, blowing along its transform's forward axis, or
// spherical, blowing outwards from its position within its radius. While it is enabled on an
// active GameObject it sits in the wind manager's list. Main thread.
#include <cstdint>

#include "Runtime/Objects/Behaviours/Behaviour.h"

class WindZone : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(WindZone, Behaviour)

public:
    /// The stored mode; any value other than directional is spherical.
    enum Mode : int32_t
    {
        kDirectional = 0,
        kSpherical = 1,
    };

    WindZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WindZone() override;

    /// The behaviour's fields, then "m_Mode", "m_Radius", "m_WindMain", "m_WindTurbulence",
    /// "m_WindPulseMagnitude", "m_WindPulseFrequency".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Directional, radius 20, main 1, turbulence 1, pulse magnitude 0.5 and frequency 0.01.
    void Reset() override;
    /// A setting stored as NaN or an infinity is reset to its default, with a warning naming it:
    /// every force and direction the zone adds would be one.
    void CheckConsistency() override;
    /// Joins the wind manager's list as its latest zone.
    void AddToManager() override;
    void RemoveFromManager() override;

    int32_t GetMode() const { return m_Mode; }
    void SetMode(int32_t mode) { m_Mode = mode; }
    bool IsDirectional() const { return m_Mode == kDirectional; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; }
    float GetWindMain() const { return m_WindMain; }
    void SetWindMain(float value) { m_WindMain = value; }
    float GetWindTurbulence() const { return m_WindTurbulence; }
    void SetWindTurbulence(float value) { m_WindTurbulence = value; }
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    void SetWindPulseMagnitude(float value) { m_WindPulseMagnitude = value; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetWindPulseFrequency(float value) { m_WindPulseFrequency = value; }

private:
    int32_t m_Mode = kDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
};

/// Registers class 182 with its factory; the wind module's registration calls it. Main thread,
/// start-up.
void RegisterWindZoneClass();
