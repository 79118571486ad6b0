#pragma once
// The chorus filter component (class 166) over the kit unit of type 12: dry and three wet mixes
// (0 to 1, 0.5), "m_Delay" (ms, 0.1 to 100, 40), "m_Rate" (Hz, 0 to 20, 0.8), "m_Depth" (0 to 1,
// 0.03), written to kit indices 0 to 6. Main thread.
#include "Modules/Audio/Public/Filters/AudioFilterParameters.h"

class AudioChorusFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioChorusFilter, AudioFilter)

public:
    enum Parameter
    {
        kDryMix,
        kWetMix1,
        kWetMix2,
        kWetMix3,
        kDelay,
        kRate,
        kDepth,
        kParameterCount
    };

    AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioChorusFilter() override;
    QUELT_DECLARE_OBJECT_TRANSFERS
    void Reset() override;
    void CheckConsistency() override;
    /// Writes the parameters to the unit in kit-index order.
    void Update() override;

    float GetParameter(Parameter parameter) const { return m_Values[parameter]; }
    /// Stores the value as given (CheckConsistency clamps) and writes the parameters.
    void SetParameter(Parameter parameter, float value);

private:
    float m_Values[kParameterCount];
};
