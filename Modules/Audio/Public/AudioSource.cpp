/*
 * Holds an audio source's settings and curves, keeps them in range, computes the gain over
 * distance and transfers the stored form. A plain value such as the spatial blend is kept as a
 * curve of one key, and curves handed in by callers are scaled to end at time 1. Code that changes
 * a curve also raises m_CurveRevision, so that the next update reads the curves afresh. Transfer
 * marks data of older versions, and CheckConsistency uses that mark when it settles the values.
 * Joining the manager may start playback, while leaving it or being destroyed gives up the kit's
 * objects.
 */
#include "Modules/Audio/Public/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioSource, 82)

namespace
{
// Keys are compared exactly, by time, value and the two slopes alone. A NaN in one of these counts
// as a difference, so SetCustomCurve then stores the curve again.
bool SameSourceCurve(const AnimationCurveFloat& a, const AnimationCurveFloat& b)
{
    if (a.GetKeyCount() != b.GetKeyCount() || a.m_PreInfinity != b.m_PreInfinity ||
        a.m_PostInfinity != b.m_PostInfinity || a.m_RotationOrder != b.m_RotationOrder)
        return false;
    for (int index = 0; index < a.GetKeyCount(); ++index)
    {
        const Keyframe<float>& left = a.GetKey(index);
        const Keyframe<float>& right = b.GetKey(index);
        if (!(left.time == right.time && left.value == right.value && left.inSlope == right.inSlope &&
                left.outSlope == right.outSlope))
            return false;
    }
    return true;
}

// The constructor gives these codes to the four curves and GetCustomCurve to its copies;
// SetCustomCurve can store others.
void SetCurveCodes(AnimationCurveFloat& curve)
{
    curve.m_PreInfinity = 2;
    curve.m_PostInfinity = 2;
    curve.m_RotationOrder = 4;
}

// NaN, which no range holds, goes to the low end.
float ClampSetting(float value, float low, float high)
{
    // std::clamp alone would hand NaN back, since both of its comparisons are false.
    return std::isnan(value) ? low : std::clamp(value, low, high);
}

// A curve of one key is a constant held to its range; none gets the default.
void CheckSingleKeyCurve(AnimationCurveFloat& curve, float emptyValue, float high)
{
    // Curves of two or more keys pass with their values unchecked.
    if (curve.GetKeyCount() == 0)
        curve.AddKey(Keyframe<float>(0.0f, emptyValue));
    else if (curve.GetKeyCount() == 1)
        curve.GetKeys()[0].value = ClampSetting(curve.GetKey(0).value, 0.0f, high);
    curve.InvalidateCache();
}

void ScaleCurveToUnitTime(AnimationCurveFloat& curve)
{
    // The last key sets the length: keys at 0, 5 and 10 move to 0, 0.5 and 1.
    const int count = curve.GetKeyCount();
    // A last key at or before time 0 would make the factor infinite or turn the times round.
    if (count > 0 && curve.GetKey(count - 1).time > 0.0f)
        curve.ScaleTime(1.0f / curve.GetKey(count - 1).time);
    // Runs even when nothing was scaled, because SetCustomCurve counts on it after replacing keys
    // and codes.
    curve.InvalidateCache();
}
} // namespace

AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    for (AnimationCurveFloat* curve : {&m_PanLevelCustomCurve, &m_ReverbZoneMixCustomCurve, &m_SpreadCustomCurve, &m_RolloffCustomCurve})
        SetCurveCodes(*curve);
    // A new source starts with a blend of 1. After Reset it is 0, because CheckConsistency refills
    // the emptied curve with its own default.
    m_PanLevelCustomCurve.AddKey(Keyframe<float>(0.0f, 1.0f));
    m_ReverbZoneMixCustomCurve.AddKey(Keyframe<float>(0.0f, 1.0f));
    m_SpreadCustomCurve.AddKey(Keyframe<float>(0.0f, 0.0f));
}

AudioSource::~AudioSource()
{
    // The GameObject is going: its filters are not touched.
    DetachSampleProviders();
    // Channels stop before the groups are released further down, so nothing is still playing in a
    // group when it goes.
    StopChannels(true);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(*this);
    // The filters went with the GameObject; the groups are the source's own.
    if (m_DryGroup != nullptr)
        m_DryGroup->release();
    if (m_WetGroup != nullptr)
        m_WetGroup->release();
    ReleaseAmbisonicParameters();
}

void AudioSource::Reset()
{
    Super::Reset();
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    m_Priority = 128;
    m_Pan2D = 0.0f;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_PlayOnAwake = true;
    // The curves are only emptied here. The CheckConsistency call below refills them: blend and
    // spread with 0, reverb mix with 1, rolloff with two keys from 1 down to 0.
    for (AnimationCurveFloat* curve : {&m_PanLevelCustomCurve, &m_ReverbZoneMixCustomCurve, &m_SpreadCustomCurve, &m_RolloffCustomCurve})
        curve->RemoveKeys(0, curve->GetKeyCount());
    m_ExtensionProperties.Clear();
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    // Raised on each call, whether or not the checks below alter a curve.
    ++m_CurveRevision;
    Super::CheckConsistency();
    m_Volume = ClampSetting(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = ClampSetting(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = ClampSetting(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::isnan(m_MinDistance) ? 0.0f : std::max(m_MinDistance, 0.0f);
    // The negated comparison also catches a NaN maximum. With a minimum of 1 and a maximum of 0.5,
    // the maximum becomes a hair above 1.
    if (!(m_MaxDistance >= m_MinDistance + 0.000001f))
        m_MaxDistance = m_MinDistance + 0.000001f;
    m_RolloffCustomCurve.RemoveInvalidKeys();
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        // Full gain at the source and none at the maximum distance, as the rolloff curve is read
        // at distance divided by that maximum.
        m_RolloffCustomCurve.AddKey(Keyframe<float>(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(Keyframe<float>(1.0f, 0.0f));
    }
    else if (m_RolloffCustomCurve.GetKeyCount() == 1)
        m_RolloffCustomCurve.GetKeys()[0].value = ClampSetting(m_RolloffCustomCurve.GetKey(0).value, 0.0f, 1.0f);
    m_RolloffCustomCurve.InvalidateCache();
    // Has to precede the key counts: a curve whose keys are all invalid becomes empty and then
    // gets its default.
    for (AnimationCurveFloat* curve : {&m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
        curve->RemoveInvalidKeys();
    CheckSingleKeyCurve(m_PanLevelCustomCurve, 0.0f, 1.0f);
    CheckSingleKeyCurve(m_SpreadCustomCurve, 0.0f, 1.0f);
    CheckSingleKeyCurve(m_ReverbZoneMixCustomCurve, 1.0f, 1.1f);
    // Old data with a 2D clip stays 2D and sends nothing to reverb zones.
    if (m_UpgradedFromOldVersion)
    {
        const AudioClip* clip = GetClip();
        // A blend curve of several keys is kept, even with a 2D clip.
        if (clip != nullptr && m_PanLevelCustomCurve.GetKeyCount() == 1 && !clip->m_Legacy3D)
        {
            m_PanLevelCustomCurve.GetKeys()[0].value = 0.0f;
            // The first key exists by now, because CheckSingleKeyCurve leaves no curve empty.
            m_ReverbZoneMixCustomCurve.GetKeys()[0].value = 0.0f;
            m_PanLevelCustomCurve.InvalidateCache();
            m_ReverbZoneMixCustomCurve.InvalidateCache();
        }
    }
}

void AudioSource::AddToManager()
{
    const AudioManager* manager = GetAudioManagerPtr();
    // Play on awake needs a playing world and an active listener. If one is missing, no start is
    // noted for later here; the providers are reattached either way.
    if (m_PlayOnAwake && IsWorldPlaying() && manager != nullptr && manager->GetActiveAudioListener() != nullptr)
        Play(0.0);
    ReattachSampleProviders();
}

void AudioSource::RemoveFromManager()
{
    MuteSampleProviders();
    ReleaseOwnKitObjects();
    // Out of its managers the source is not updated: an update would unmute its providers.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(*this);
}

AudioClip* AudioSource::GetClip() const
{
    // Looked up by instance ID on each call, and callers must expect null. Passing the class to
    // the lookup is what justifies the static_cast.
    return static_cast<AudioClip*>(ResolveReferenceOfClass(m_AudioClip.m_InstanceID, AudioClip::GetClassTypeRecord()));
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = ClampSetting(volume, 0.0f, 1.0f);
}

void AudioSource::SetPanStereo(float pan)
{
    // NaN becomes -1, the low end, and not the centre.
    m_Pan2D = ClampSetting(pan, -1.0f, 1.0f);
}

void AudioSource::SetSpatialBlend(float blend)
{
    SetSingleKey(m_PanLevelCustomCurve, ClampSetting(blend, 0.0f, 1.0f));
    ++m_CurveRevision;
}

void AudioSource::SetReverbZoneMix(float mix)
{
    // The top is 1.1, not 1. CheckConsistency holds a single key to the same limit, so the two
    // must change together.
    SetSingleKey(m_ReverbZoneMixCustomCurve, ClampSetting(mix, 0.0f, 1.1f));
    ++m_CurveRevision;
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = ClampSetting(level, 0.0f, 5.0f);
}

void AudioSource::SetSpread(float degrees)
{
    // Stored as a fraction of the full circle: 90 degrees becomes 0.25. That is why
    // CheckConsistency holds this key to 0..1.
    SetSingleKey(m_SpreadCustomCurve, ClampSetting(degrees, 0.0f, 360.0f) / 360.0f);
    ++m_CurveRevision;
}

void AudioSource::SetPriority(int32_t priority)
{
    m_Priority = std::clamp(priority, 0, 256);
}

void AudioSource::SetMinDistance(float distance)
{
    // The maximum is not moved along, so it can lie below the new minimum until it is set or
    // checked again; the linear rolloff tests for that.
    m_MinDistance = std::isnan(distance) ? 0.0f : std::max(distance, 0.0f);
}

void AudioSource::SetMaxDistance(float distance)
{
    // Here the maximum may equal the minimum, whereas CheckConsistency asks for a small gap.
    m_MaxDistance = std::isnan(distance) ? m_MinDistance : std::max(distance, m_MinDistance);
}

float AudioSource::FirstKeyValue(const AnimationCurveFloat& curve)
{
    // For a curve of one key this is the whole setting; for a longer one it is only the value at
    // its start.
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

void AudioSource::SetSingleKey(AnimationCurveFloat& curve, float value)
{
    // A custom curve held here is lost: the single key at time 0 makes the setting the same at
    // every distance.
    curve.RemoveKeys(0, curve.GetKeyCount());
    curve.AddKey(Keyframe<float>(0.0f, value));
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

AnimationCurveFloat& AudioSource::CurveOf(AudioSourceCurveType type)
{
    switch (type)
    {
        case kAudioSourceCurveSpatialBlend:
            return m_PanLevelCustomCurve;
        case kAudioSourceCurveReverbZoneMix:
            return m_ReverbZoneMixCustomCurve;
        case kAudioSourceCurveSpread:
            return m_SpreadCustomCurve;
        // A type outside the three above also ends up at the rolloff curve.
        default:
            return m_RolloffCustomCurve;
    }
}

const AnimationCurveFloat& AudioSource::GetCurve(AudioSourceCurveType type) const
{
    // CurveOf only picks a member and changes nothing, so casting const away is harmless, and the
    // result is const again.
    return const_cast<AudioSource*>(this)->CurveOf(type);
}

AnimationCurveFloat AudioSource::GetCustomCurve(AudioSourceCurveType type) const
{
    const AnimationCurveFloat& stored = GetCurve(type);
    AnimationCurveFloat copy;
    copy.SetKeys(stored.GetKeys().data(), stored.GetKeyCount());
    // The copy gets the fixed codes, whatever codes the stored curve carries.
    SetCurveCodes(copy);
    copy.InvalidateCache();
    return copy;
}

void AudioSource::SetCustomCurve(AudioSourceCurveType type, const AnimationCurveFloat& curve)
{
    AnimationCurveFloat& stored = CurveOf(type);
    // Compared before scaling: a curve ending at time 2 counts as changed each time it is given,
    // since the stored one ends at 1. An equal curve leaves both counters alone.
    if (SameSourceCurve(stored, curve))
        return;
    stored.SetKeys(curve.GetKeys().data(), curve.GetKeyCount());
    ++m_CurveRevision;
    stored.m_PreInfinity = curve.m_PreInfinity;
    stored.m_PostInfinity = curve.m_PostInfinity;
    stored.m_RotationOrder = curve.m_RotationOrder;
    ScaleCurveToUnitTime(stored);
    if (type == kAudioSourceCurveRolloff)
        ++m_RolloffChangeCount;
}

float AudioSource::CalculateDistanceAttenuation(float distance, float rolloffScale) const
{
    // A NaN or infinite distance gives full gain.
    if (!std::isfinite(distance))
        return 1.0f;
    float factor = 1.0f;
    switch (m_RolloffMode)
    {
        case kRolloffLogarithmic:
        {
            float scaled = distance;
            // Only the part beyond the minimum distance is stretched: with a minimum of 1 and a
            // scale of 2, distance 5 becomes 9, and the gain 1/9 where it was 1/5.
            if (scaled > m_MinDistance && rolloffScale != 1.0f)
                scaled = (scaled - m_MinDistance) * rolloffScale + m_MinDistance;
            // The floor prevents a division by zero at the source. Inside the minimum distance the
            // quotient exceeds 1 and the final clamp brings it back; a minimum of 0 gives 0
            // throughout.
            factor = m_MinDistance / std::max(scaled, 0.000001f);
            break;
        }
        case kRolloffLinear:
        {
            const float span = m_MaxDistance - m_MinDistance;
            // The span is zero or negative when the setters leave the maximum at or below the
            // minimum; dividing by it would be undefined or turn the slope round.
            if (!(span > 0.0f))
                return 1.0f;
            // From 1 to 500, distance 250.5 gives 249.5 / 499, which is 0.5. Nearer than the
            // minimum the result exceeds 1 and is clamped.
            factor = (m_MaxDistance - distance) / span;
            break;
        }
        case kRolloffCustom:
            if (!(m_MaxDistance > 0.0f))
                return 1.0f;
            // With a maximum of 500, distance 250 reads the curve at 0.5. Keys may hold values
            // outside 0..1, so the clamp below matters here too.
            factor = m_RolloffCustomCurve.Evaluate(distance / m_MaxDistance);
            break;
        default:
            return 1.0f;
    }
    return ClampSetting(factor, 0.0f, 1.0f);
}

void AudioSource::ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume)
{
    const float volume = m_Volume;
    const float maxDistance = m_MaxDistance;
    // With volume 1 and factor 2, distance 3 has the divisor 5 and the gain 0.2. At distance 0 the
    // divisor is -1, so the volume is used undivided. The lower limit is applied last and wins if
    // the two limits cross.
    auto gain = [&](float distance) {
        const float divisor = (distance - 1.0f) * rolloffFactor + 1.0f;
        const float raw = divisor > 0.0f ? volume / divisor : volume;
        return std::max(minVolume, std::min(maxVolume, raw));
    };
    m_RolloffCustomCurve.RemoveKeys(0, m_RolloffCustomCurve.GetKeyCount());
    m_RolloffCustomCurve.AddKey(Keyframe<float>(0.0f, gain(0.0f)));
    if (maxDistance > 0.1f)
    {
        // Doubling puts the keys closest together near the source, where the gain changes fastest.
        // A maximum of 500 gives 13 of them, from 0.1 to about 409.6, between the two end keys.
        for (float distance = 0.1f; distance < maxDistance; distance *= 2.0f)
        {
            const float step = distance / 10.0f;
            Keyframe<float> key(distance, gain(distance));
            // Each slope is measured on its own side over a tenth of the distance, so a bend where
            // the gain meets a limit keeps two different slopes.
            key.inSlope = (gain(distance) - gain(distance - step)) / step;
            key.outSlope = (gain(distance + step) - gain(distance)) / step;
            m_RolloffCustomCurve.AddKey(key);
        }
    }
    m_RolloffCustomCurve.AddKey(Keyframe<float>(maxDistance, gain(maxDistance)));
    // The keys were laid out in world distance. The last one sits at the maximum distance, so this
    // turns the times into fractions of it.
    ScaleCurveToUnitTime(m_RolloffCustomCurve);
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Whatever the transfer does to the curves, the next update reads them afresh.
    ++m_CurveRevision;
    transfer.SetVersion(kStoredVersion);
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // Set before the version 1 branch returns, so CheckConsistency sees that data as old too.
        if (!transfer.IsCurrentVersion())
            m_UpgradedFromOldVersion = true;
        if (transfer.IsVersionAtMost(1))
        {
            // Only these were stored; the rolloff was a factor and a volume range.
            float minVolume = 0.0f;
            float maxVolume = 1.0f;
            float rolloffFactor = 1.0f;
            transfer.Transfer(m_AudioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop");
            // Has to follow the volume's transfer, as the gains are built from m_Volume. This data
            // holds no maximum distance, so the one already in the object sets the range.
            ConvertLegacyRolloff(rolloffFactor, minVolume, maxVolume);
            m_RolloffMode = kRolloffCustom;
            return;
        }
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    // A reference remap needs only the two references above; the plain values are left out of it.
    if constexpr (TransferFunction::kKind != TransferKind::ReferenceRemap)
    {
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
        // An align closes each run of bools. Its place, like the order of the fields, is part of
        // the stored layout.
        transfer.Align();
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        transfer.Transfer(m_Loop, "Loop");
        transfer.Transfer(m_Mute, "Mute");
        transfer.Transfer(m_Spatialize, "Spatialize");
        transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
        transfer.Align();
        transfer.Transfer(m_Priority, "Priority");
        transfer.Transfer(m_DopplerLevel, "DopplerLevel");
        transfer.Transfer(m_MinDistance, "MinDistance");
        transfer.Transfer(m_MaxDistance, "MaxDistance");
        transfer.Transfer(m_Pan2D, "Pan2D");
        transfer.Transfer(m_RolloffMode, "rolloffMode");
        transfer.Transfer(m_BypassEffects, "BypassEffects");
        transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
        transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
        transfer.Align();
        transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
        transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
        transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
        transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    }
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // Version 2 kept these three over world distance.
        if (transfer.IsVersion(2) && m_MaxDistance > 0.0f && std::isfinite(m_MaxDistance))
        {
            for (AnimationCurveFloat* curve : {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve})
            {
                // Divides by the maximum distance and not by the last key's time: with a maximum
                // of 500, a last key at 250 moves to 0.5, not to 1.
                curve->ScaleTime(1.0f / m_MaxDistance);
                curve->InvalidateCache();
            }
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioSource)
