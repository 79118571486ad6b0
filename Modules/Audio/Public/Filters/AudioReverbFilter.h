#pragma once
// The reverb filter component (class 164) over the kit's reverb unit (type 17). Its fourteen
// values sit in the kit's index order 0 to 13; "m_ReverbPreset" 0 to 26 picks a row of the preset
// table, which overwrites twelve of them (all but "m_DryLevel" and "m_ReflectionsDelay") every time
// the parameters are written, and 27 (or anything outside 0 to 26) keeps the filter's own values.
// Main thread.
#include <cstdint>

#include "Modules/Audio/Public/Filters/AudioFilterParameters.h"

class AudioReverbFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioReverbFilter, AudioFilter)

public:
    enum Parameter
    {
        kDryLevel,
        kRoom,
        kRoomHF,
        kDecayTime,
        kDecayHFRatio,
        kReflectionsLevel,
        kReflectionsDelay,
        kReverbLevel,
        kReverbDelay,
        kDiffusion,
        kDensity,
        kHFReference,
        kRoomLF,
        kLFReference,
        kParameterCount
    };
    static constexpr int32_t kUserPreset = 27;

    AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioReverbFilter() override;
    QUELT_DECLARE_OBJECT_TRANSFERS
    void Reset() override;
    void CheckConsistency() override;
    /// The preset row first, then kit indices 0 to 13.
    void Update() override;

    float GetParameter(Parameter parameter) const { return m_Values[parameter]; }
    void SetParameter(Parameter parameter, float value);
    int32_t GetReverbPreset() const { return m_ReverbPreset; }
    /// Stores the preset, copies its row at once when it is one, and writes the parameters.
    void SetReverbPreset(int32_t preset);

private:
    void ApplyPreset();

    float m_Values[kParameterCount];
    int32_t m_ReverbPreset = kUserPreset;
};
