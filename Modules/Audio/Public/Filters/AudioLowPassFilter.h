#pragma once
// The low-pass filter component (class 169) over the kit's low-pass unit. Its cutoff is a curve
// over the normalised distance from the listener (0 at the source, 1 at the source's maximum
// distance) whose value v gives 10 + 21990 v Hz; a constant cutoff is one key. The source on the
// same GameObject evaluates the curve as it plays and a listener there takes the first key, each
// through SetCutoffParameter; Update writes only the resonance ("m_LowpassResonanceQ", 1 to 10).
// Stored as version 3; a stored version 2 or older had its key times in world units, which are
// scaled once by the maximum distance of the source on the same GameObject. Main thread.
#include "Modules/Audio/Public/Filters/AudioFilter.h"
#include "Runtime/Math/Curves/AnimationCurve.h"

class AudioLowPassFilter : public AudioFilter
{
    QUELT_DECLARE_OBJECT_CLASS(AudioLowPassFilter, AudioFilter)

public:
    /// The curve value of the default key: about 5007.7 Hz.
    static constexpr float kDefaultLevel = 5.0f / 22.0f;

    AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AudioLowPassFilter() override;
    /// "m_LowpassResonanceQ", then "lowpassLevelCustomCurve".
    QUELT_DECLARE_OBJECT_TRANSFERS
    /// Resonance 1 and the single default key.
    void Reset() override;
    /// Resonance held to 1-10; a curve without keys gets the default key; invalid keys go.
    void CheckConsistency() override;
    /// Writes the resonance.
    void Update() override;

    /// The first key's value as a frequency.
    float GetCutoffFrequency() const;
    /// The whole curve becomes one key at time 0 of the frequency's level.
    void SetCutoffFrequency(float frequency);
    /// A copy of the keys with wrap modes 2 and rotation order 4.
    AnimationCurveFloat GetCustomCutoffCurve() const;
    /// Takes the curve unless it equals the stored one, its last key scaled to time 1 (a last key
    /// not after time 0 leaves the times as they are).
    void SetCustomCutoffCurve(const AnimationCurveFloat& curve);
    const AnimationCurveFloat& GetCutoffCurve() const { return m_CutoffCurve; }
    /// Sets the unit's cutoff (Hz), when there is a unit.
    void SetCutoffParameter(float frequency);
    float GetResonance() const { return m_LowpassResonanceQ; }
    void SetResonance(float resonance);

    /// A curve value as a frequency and back, both clamped to the 0-1 level range.
    static float LevelToFrequency(float level);
    static float FrequencyToLevel(float frequency);
    /// Scales the key times by 1 / `maxDistance` when a stored version 2 or older asked for it
    /// (once); the source's own load calls it. A distance not above 0 changes nothing.
    void RescaleStoredCurve(float maxDistance);

private:
    AnimationCurveFloat m_CutoffCurve;
    float m_LowpassResonanceQ = 1.0f;
    bool m_RescaleOnLoad = false;
};
