#pragma once
// The distortion filter component (class 170) over the kit unit of type 8: "m_DistortionLevel"
// (0 to 1, 0.5). Main thread.
#include "Modules/Audio/Public/Filters/AudioFilterParameters.h"

class AudioDistortionFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioDistortionFilter, AudioFilter)

public:
    enum Parameter
    {
        kDistortionLevel,
        kParameterCount
    };

    AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioDistortionFilter() override;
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
