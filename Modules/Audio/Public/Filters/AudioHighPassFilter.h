#pragma once
// The high-pass filter component (class 165) over the kit's high-pass unit: "m_CutoffFrequency"
// (Hz, 10 to 22000, 5000) and "m_HighpassResonanceQ" (1 to 10, 1). Main thread.
#include "Modules/Audio/Public/Filters/AudioFilterParameters.h"

class AudioHighPassFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioHighPassFilter, AudioFilter)

public:
    enum Parameter
    {
        kCutoffFrequency,
        kResonanceQ,
        kParameterCount
    };

    AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioHighPassFilter() override;
    QUELT_DECLARE_OBJECT_TRANSFERS
    void Reset() override;
    void CheckConsistency() override;
    /// Writes both parameters to the unit.
    void Update() override;

    float GetParameter(Parameter parameter) const { return m_Values[parameter]; }
    /// Stores the value as given (CheckConsistency clamps) and writes the parameters.
    void SetParameter(Parameter parameter, float value);

private:
    float m_Values[kParameterCount];
};
