#pragma once
// The abstract base of the filter components (class 181): a behaviour that owns one kit unit of a
// fixed type, made on first need, bypassed while the component is disabled, released before it is
// destroyed. The concrete filter says which type it wants and writes its parameters in Update;
// sources and listeners ask for the unit when they build their chains. Main thread.
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class AudioFilter : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(AudioFilter, Behaviour)

public:
    /// The type of a filter that gets no unit from this base.
    static constexpr int32_t kNoDSPType = 65536;

    AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioFilter() override;

    void ReleaseBeforeDestroy() override;
    /// Joins or leaves as a behaviour does, then writes the parameters.
    void ApplyLoadedState(int32_t mode) override;
    /// Makes the unit when there is none, writes the parameters and lets the unit run.
    void AddToManager() override;
    /// Bypasses the unit, which keeps its place.
    void RemoveFromManager() override;

    /// The unit, made first (bypassed unless the filter is enabled) when there is none, audio is
    /// on and the type is not kNoDSPType; null when none could be made.
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    /// Releases the unit; the next GetOrCreateDSP makes a new one.
    void ReleaseDSP();
    int32_t GetDSPType() const { return m_DSPType; }

protected:
    /// Sets the parameter on the unit, when there is one.
    void SetDSPParameter(int index, float value);

    int32_t m_DSPType = kNoDSPType;
    FMOD::DSP* m_DSP = nullptr;
};

/// `value` held to [low, high]; NaN, which no range holds, becomes `low`.
float ClampAudioFilterValue(float value, float low, float high);
