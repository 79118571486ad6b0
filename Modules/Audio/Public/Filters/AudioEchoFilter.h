#pragma once
// The echo filter component (class 168) over the kit's echo unit: "m_Delay" (ms as an unsigned
// integer, 10 to 5000 compared as a signed value, 500), "m_DecayRatio" (0 to 1, 0.5), "m_DryMix"
// and "m_WetMix" (0 to 1, 1), written to kit indices 0, 1, 3 and 4. Stored as delay, decay, wet,
// dry. Main thread.
#include <cstdint>

#include "Modules/Audio/Public/Filters/AudioFilterParameters.h"

class AudioEchoFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioEchoFilter, AudioFilter)

public:
    enum Parameter
    {
        kDecayRatio,
        kDryMix,
        kWetMix,
        kParameterCount
    };

    AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioEchoFilter() override;
    QUELT_DECLARE_OBJECT_TRANSFERS
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    uint32_t GetDelay() const { return m_Delay; }
    void SetDelay(uint32_t delay);
    float GetParameter(Parameter parameter) const { return m_Values[parameter]; }
    void SetParameter(Parameter parameter, float value);

private:
    uint32_t m_Delay = 500;
    float m_Values[kParameterCount];
};
