/*
 * Holds the cutoff as a curve of levels and the resonance as a plain number, and sends the two to
 * the unit by separate routes. Update writes the resonance, while the caller that evaluates the
 * curve passes a frequency to SetCutoffParameter. Whatever changes the curve's keys or times must
 * invalidate its cache afterwards. Curves read from older data wait, flagged, until
 * RescaleStoredCurve learns the maximum distance.
 */
#include "Modules/Audio/Public/Filters/AudioLowPassFilter.h"

#include <cmath>
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioLowPassFilter, 169)

namespace
{
constexpr int32_t kLowPassVersion = 3;

bool SameKey(const Keyframe<float>& a, const Keyframe<float>& b)
{
    // The comparison is exact; a NaN in any of the four makes the keys differ, even from
    // themselves.
    return a.time == b.time && a.value == b.value && a.inSlope == b.inSlope && a.outSlope == b.outSlope;
}

bool SameCurve(const AnimationCurveFloat& a, const AnimationCurveFloat& b)
{
    // Equal key counts are settled first, so the loop below can index both curves.
    if (a.GetKeyCount() != b.GetKeyCount() || a.m_PreInfinity != b.m_PreInfinity ||
        a.m_PostInfinity != b.m_PostInfinity || a.m_RotationOrder != b.m_RotationOrder)
        return false;
    for (int index = 0; index < a.GetKeyCount(); ++index)
    {
        if (!SameKey(a.GetKey(index), b.GetKey(index)))
            return false;
    }
    return true;
}

void SetDefaultCodes(AnimationCurveFloat& curve)
{
    curve.m_PreInfinity = 2;
    curve.m_PostInfinity = 2;
    curve.m_RotationOrder = 4;
}
} // namespace

AudioLowPassFilter::AudioLowPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = FMOD_DSP_TYPE_LOWPASS;
    SetDefaultCodes(m_CutoffCurve);
}

AudioLowPassFilter::~AudioLowPassFilter() = default;

float AudioLowPassFilter::LevelToFrequency(float level)
{
    const float clamped = ClampAudioFilterValue(level, 0.0f, 1.0f);
    // Level 0 gives 10 Hz, 0.5 gives 11005 Hz and 1 gives 22000 Hz.
    return 10.0f + 21990.0f * clamped;
}

float AudioLowPassFilter::FrequencyToLevel(float frequency)
{
    // 5000 Hz gives 4990 / 21990, about 0.227; anything below 10 Hz, or NaN, gives level 0.
    return ClampAudioFilterValue((frequency - 10.0f) / 21990.0f, 0.0f, 1.0f);
}

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    m_LowpassResonanceQ = 1.0f;
    // The default key put in below is not in world units, so a pending rescale must not touch it.
    m_RescaleOnLoad = false;
    // Only empties the curve; CheckConsistency then finds no keys and adds the default one.
    m_CutoffCurve.RemoveKeys(0, m_CutoffCurve.GetKeyCount());
    CheckConsistency();
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowpassResonanceQ = ClampAudioFilterValue(m_LowpassResonanceQ, 1.0f, 10.0f);
    // Invalid keys go before the count is tested, because removing them may leave the curve empty.
    m_CutoffCurve.RemoveInvalidKeys();
    if (m_CutoffCurve.GetKeyCount() == 0)
        m_CutoffCurve.AddKey(Keyframe<float>(0.0f, kDefaultLevel));
    m_CutoffCurve.InvalidateCache();
}

void AudioLowPassFilter::RescaleStoredCurve(float maxDistance)
{
    // The negated comparison also turns NaN away, and an infinite distance would scale every time
    // to 0. Such a call leaves the flag set, so a later usable distance still does the work: with
    // 500, a key at 250 moves to 0.5.
    if (!m_RescaleOnLoad || !(maxDistance > 0.0f) || !std::isfinite(maxDistance))
        return;
    m_RescaleOnLoad = false;
    m_CutoffCurve.ScaleTime(1.0f / maxDistance);
    m_CutoffCurve.InvalidateCache();
}

void AudioLowPassFilter::Update()
{
    SetDSPParameter(1, m_LowpassResonanceQ);
}

float AudioLowPassFilter::GetCutoffFrequency() const
{
    if (m_CutoffCurve.GetKeyCount() == 0)
        return LevelToFrequency(kDefaultLevel);
    return LevelToFrequency(m_CutoffCurve.GetKey(0).value);
}

void AudioLowPassFilter::SetCutoffFrequency(float frequency)
{
    m_CutoffCurve.RemoveKeys(0, m_CutoffCurve.GetKeyCount());
    m_CutoffCurve.AddKey(Keyframe<float>(0.0f, FrequencyToLevel(frequency)));
    m_CutoffCurve.RemoveInvalidKeys();
    m_CutoffCurve.InvalidateCache();
}

AnimationCurveFloat AudioLowPassFilter::GetCustomCutoffCurve() const
{
    AnimationCurveFloat copy;
    copy.SetKeys(m_CutoffCurve.GetKeys().data(), m_CutoffCurve.GetKeyCount());
    SetDefaultCodes(copy);
    copy.InvalidateCache();
    return copy;
}

void AudioLowPassFilter::SetCustomCutoffCurve(const AnimationCurveFloat& curve)
{
    // The stored curve has already been normalised, so a curve ending at time 10 counts as
    // different each time it is set; keys at 0, 5 and 10 are stored at 0, 0.5 and 1.
    if (SameCurve(curve, m_CutoffCurve))
        return;
    m_CutoffCurve.SetKeys(curve.GetKeys().data(), curve.GetKeyCount());
    m_CutoffCurve.m_PreInfinity = curve.m_PreInfinity;
    m_CutoffCurve.m_PostInfinity = curve.m_PostInfinity;
    m_CutoffCurve.m_RotationOrder = curve.m_RotationOrder;
    // A last key at time 0 or before would make the factor infinite or turn the times round.
    const int count = m_CutoffCurve.GetKeyCount();
    if (count > 0 && m_CutoffCurve.GetKey(count - 1).time > 0.0f)
        m_CutoffCurve.ScaleTime(1.0f / m_CutoffCurve.GetKey(count - 1).time);
    m_CutoffCurve.InvalidateCache();
}

void AudioLowPassFilter::SetCutoffParameter(float frequency)
{
    // Nothing is stored here, so GetCutoffFrequency goes on reporting the curve's first key.
    SetDSPParameter(0, frequency);
}

void AudioLowPassFilter::SetResonance(float resonance)
{
    m_LowpassResonanceQ = resonance;
    Update();
}

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kLowPassVersion);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        {
            // The version only raises the flag; the times read below stay in world units until
            // RescaleStoredCurve runs.
            if (transfer.IsVersionAtMost(2))
                m_RescaleOnLoad = true;
        }
        transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
        transfer.Transfer(m_CutoffCurve, "lowpassLevelCustomCurve");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioLowPassFilter)
