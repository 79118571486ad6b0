// A source's per-update record: where it is against the active listener, its curves at the
// normalised distance, its reverb send, Doppler pitch and distance attenuation, handed to each of
// its channels in one order of kit calls.
#include <algorithm>
#include <bit>
#include <cmath>

#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/DSPConnection.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/Filters/AudioLowPassFilter.h"
#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Public/mixer/AudioEffectDefinition.h"
#include "Modules/Audio/Public/mixer/MixerEffectDefinition.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
constexpr const char* kUpdateUnit = "Modules/Audio/Public/AudioSource";

bool IsFinite(const Vector3f& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z);
}

// A curve of one key (or a source without a positive range) is its first key's value.
float CurveAtDistance(const AnimationCurveFloat& curve, float distance, float maxDistance)
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (curve.GetKeyCount() == 1 || !(maxDistance > 0.0f))
        return curve.GetKey(0).value;
    return curve.Evaluate(distance / maxDistance);
}

// Bit for bit: a -0 for a 0 or one NaN for another could give another result.
bool SameBits(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool SameBits(const Vector3f& a, const Vector3f& b)
{
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

// +0 on every axis.
bool AtOrigin(const Vector3f& value)
{
    return SameBits(value, Vector3f(0.0f, 0.0f, 0.0f));
}

float Clamp01(float value)
{
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}
} // namespace

int32_t AudioSource::ReverbZoneMixToRoom(float mix)
{
    if (std::isnan(mix) || mix <= 0.0f)
        return -10000;
    const float x = std::min(mix, 1.1f);
    const double room = x > 1.0f ? (static_cast<double>(x) - 1.0) * 10000.0 : 2000.0 * std::log10(static_cast<double>(x));
    return static_cast<int32_t>(room);
}

float AudioSource::ComputeDopplerPitch(float spatialBlend, float dopplerFactor, float dopplerLevel,
    const Vector3f& relativeVelocity, const Vector3f& relativePosition)
{
    if (!(dopplerLevel > 0.0f) || !(spatialBlend > 0.0f))
        return 1.0f;
    const float length = Magnitude(relativePosition);
    const float closing = length > 0.0f ? Dot(relativeVelocity, relativePosition) / length : 0.0f;
    const float k = (340.0f - dopplerFactor * dopplerLevel * closing) / 340.0f;
    const float pitch = (1.0f - spatialBlend) + spatialBlend * std::max(k, 0.000001f);
    return std::isfinite(pitch) ? pitch : 1.0f;
}

void AudioSource::FrameUpdateHook(const Vector3f* worldPosition)
{
    if (m_VelocityUpdateMode == 0)
    {
        const TypeRecord* rigidbody = FindTypeByName("Rigidbody");
        const GameObject* gameObject = GetGameObjectPtr();
        const bool carried = rigidbody != nullptr && gameObject != nullptr && FindComponentInParents(*gameObject, *rigidbody) != nullptr;
        m_VelocityUpdateMode = carried ? 1 : 2;
    }
    if (m_VelocityUpdateMode == 2 && IsAddedToManager())
        UpdateChannels(worldPosition);
}

void AudioSource::FixedUpdateHook()
{
    if (m_VelocityUpdateMode == 0)
        FrameUpdateHook();
    else if (m_VelocityUpdateMode == 1 && IsAddedToManager())
        UpdateChannels();
}

AudioSource::PlacementInputs AudioSource::PlacementInputsOf(const Vector3f& position, const AudioManager* manager,
    const AudioListener* listener) const
{
    PlacementInputs inputs;
    inputs.position = position;
    inputs.listener = listener;
    inputs.listenerPosition = listener != nullptr ? listener->GetLastPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    inputs.listenerVelocity = listener != nullptr ? listener->GetVelocity() : Vector3f(0.0f, 0.0f, 0.0f);
    inputs.manager = manager;
    inputs.dopplerFactor = manager != nullptr ? manager->GetDopplerFactor() : 1.0f;
    inputs.rolloffScale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
    inputs.minDistance = m_MinDistance;
    inputs.maxDistance = m_MaxDistance;
    inputs.dopplerLevelHeard = m_Cache.dopplerLevel;
    inputs.rolloffMode = m_RolloffMode;
    inputs.bypassReverbZones = m_BypassReverbZones;
    inputs.curveRevision = m_CurveRevision;
    inputs.keepable = m_RolloffMode != kRolloffCustom && m_SpatializerDSP == nullptr && m_SpatializerData == nullptr &&
        m_AmbisonicData == nullptr && IsFinite(position);
    return inputs;
}

bool AudioSource::KeepsPlacement(const Vector3f& position, const AudioManager* manager, const AudioListener* listener) const
{
    // Read where they are rather than gathered first: this runs for every source every update.
    const PlacementInputs& last = m_PlacementInputs;
    if (!last.keepable || !SameBits(position, last.position) || listener != last.listener || manager != last.manager)
        return false;
    if (listener != nullptr &&
        (!SameBits(listener->GetLastPosition(), last.listenerPosition) || !SameBits(listener->GetVelocity(), last.listenerVelocity)))
        return false;
    if (manager != nullptr && (!SameBits(manager->GetDopplerFactor(), last.dopplerFactor) || !SameBits(manager->GetRolloffScale(), last.rolloffScale)))
        return false;
    return SameBits(m_MinDistance, last.minDistance) && SameBits(m_MaxDistance, last.maxDistance) &&
        SameBits(m_Cache.dopplerLevel, last.dopplerLevelHeard) && m_RolloffMode == last.rolloffMode &&
        m_BypassReverbZones == last.bypassReverbZones && m_CurveRevision == last.curveRevision && m_SpatializerDSP == nullptr &&
        m_SpatializerData == nullptr && m_AmbisonicData == nullptr;
}

bool AudioSource::UpdatePlacement(const Vector3f& position, float inverseDelta, const AudioManager* manager,
    const AudioListener* listener)
{
    Vector3f velocity = (position - m_Cache.position) * inverseDelta;
    // A position that is not a number (or a listener's) is heard as at the listener this time.
    const bool placed = IsFinite(position) && IsFinite(velocity) &&
        (listener == nullptr || (IsFinite(listener->GetLastPosition()) && IsFinite(listener->GetVelocity())));
    if (!placed)
        velocity = Vector3f(0.0f, 0.0f, 0.0f);
    if (listener != nullptr && placed)
    {
        m_Cache.relativePosition = position - listener->GetLastPosition();
        m_Cache.relativeVelocity = velocity - listener->GetVelocity();
        m_Cache.distance = Magnitude(m_Cache.relativePosition);
        if (!std::isfinite(m_Cache.distance))
            m_Cache.distance = 0.0f;
    }
    else
    {
        m_Cache.relativePosition = Vector3f(0.0f, 0.0f, 0.0f);
        m_Cache.relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        m_Cache.distance = 0.0f;
    }
    if (placed)
        m_Cache.position = position;
    else if (listener != nullptr && IsFinite(listener->GetLastPosition()))
        m_Cache.position = listener->GetLastPosition();
    m_Cache.velocity = velocity;
    const float distance = m_Cache.distance;
    m_Cache.spatialBlendLevel = Clamp01(CurveAtDistance(GetCurve(kAudioSourceCurveSpatialBlend), distance, m_MaxDistance));
    m_Cache.spread = Clamp01(CurveAtDistance(GetCurve(kAudioSourceCurveSpread), distance, m_MaxDistance)) * 360.0f;
    const float mix = CurveAtDistance(GetCurve(kAudioSourceCurveReverbZoneMix), distance, m_MaxDistance);
    if (m_BypassReverbZones || std::isnan(mix) || mix < 0.0f)
    {
        m_Cache.reverbZoneMix = 0.0f;
        m_Cache.reverbRoom = -10000;
    }
    else
    {
        m_Cache.reverbZoneMix = std::min(mix, 1.1f);
        // The mix rarely changes between updates and its logarithm showed in the update's profile.
        if (m_Cache.reverbZoneMix != m_ReverbRoomMix)
        {
            m_ReverbRoomMix = m_Cache.reverbZoneMix;
            m_ReverbRoomOfMix = ReverbZoneMixToRoom(m_ReverbRoomMix);
        }
        m_Cache.reverbRoom = m_ReverbRoomOfMix;
    }
    // The level of the previous update: a change is heard from the next one.
    m_Cache.dopplerPitch = ComputeDopplerPitch(m_Cache.spatialBlendLevel, manager != nullptr ? manager->GetDopplerFactor() : 1.0f,
        m_Cache.dopplerLevel, m_Cache.relativeVelocity, m_Cache.relativePosition);
    m_Cache.attenuation = CalculateDistanceAttenuation(distance, manager != nullptr ? manager->GetRolloffScale() : 1.0f);
    return placed;
}

void AudioSource::UpdateCache(const Vector3f* worldPosition)
{
    const AudioManager* manager = GetAudioManagerPtr();
    const Transform* transform = worldPosition != nullptr ? nullptr : GetTransformOfObject(this);
    const Vector3f position = worldPosition != nullptr ? *worldPosition : transform != nullptr ? transform->GetPosition() : m_Cache.position;
    const TimeManager* time = GetTimeManager();
    const float inverseDelta = time != nullptr ? time->GetInverseDeltaTime() : 1.0f;
    const AudioListener* listener = manager != nullptr ? manager->GetActiveAudioListener() : nullptr;
    // At rest the velocity is +0 again (a position less itself, times a finite positive inverse
    // delta) whatever the frame's delta, so a result that came from a source at rest (the only
    // one kept, see below) stands when the inputs are the same. The Doppler level set is not an
    // input: the update hears the one of the update before.
    const bool kept = inverseDelta > 0.0f && std::isfinite(inverseDelta) && SameBits(position, m_Cache.position) &&
        KeepsPlacement(position, manager, listener);
    if (!kept)
    {
        PlacementInputs inputs = PlacementInputsOf(position, manager, listener);
        const bool placed = UpdatePlacement(position, inverseDelta, manager, listener);
        // Kept next time only from a result that itself came from a source at rest where it is.
        // A curve of more keys is read at the distance, which stays, but its keys are not among
        // the inputs: such a source computes every update.
        const bool singleKeys = m_PanLevelCustomCurve.GetKeyCount() <= 1 && m_SpreadCustomCurve.GetKeyCount() <= 1 &&
            m_ReverbZoneMixCustomCurve.GetKeyCount() <= 1;
        inputs.keepable = inputs.keepable && placed && AtOrigin(m_Cache.velocity) && singleKeys;
        m_PlacementInputs = inputs;
    }
    m_Cache.stereoPan = std::isnan(m_Pan2D) ? 0.0f : std::clamp(m_Pan2D, -1.0f, 1.0f);
    m_Cache.minDistance = m_MinDistance;
    m_Cache.maxDistance = m_MaxDistance;
    m_Cache.dopplerLevel = m_DopplerLevel;
    if (m_SpatializerData != nullptr || m_AmbisonicData != nullptr)
    {
        if (worldPosition != nullptr)
            transform = GetTransformOfObject(this);
        const Matrix4x4f sourceMatrix = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
        m_Cache.sourceMatrix = sourceMatrix;
        m_Cache.listenerMatrix = listener != nullptr ? listener->GetWorldToLocalMatrix() : sourceMatrix;
        m_Cache.speakerChannelCount = manager != nullptr ? manager->GetSpeakerModeChannelCount() : 0;
    }
    const float distance = m_Cache.distance;
    float attenuation = m_Cache.attenuation;
    AudioEffectState* spatializerState = nullptr;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        void* userData = nullptr;
        if (m_SpatializerDSP->getUserData(&userData) == FMOD_OK)
            spatializerState = static_cast<AudioEffectState*>(userData);
        const auto* record = reinterpret_cast<const AudioSpatializerData*>(m_SpatializerData);
        float replaced = attenuation;
        // The plug-in's value is used only when it is one: the kit never hears a NaN.
        if (spatializerState != nullptr && record->distanceAttenuation != nullptr &&
            record->distanceAttenuation(spatializerState, distance, attenuation, &replaced) == 0 && std::isfinite(replaced))
            attenuation = std::clamp(replaced, 0.0f, 1.0f);
    }
    m_Cache.attenuation = attenuation;
    m_Cache.volume = m_Volume;
    m_Cache.audibility = 1.0f;
    // The kit hears a spatialized source at full level: its attenuation, blended by the spatial
    // blend the plug-in was last told, goes into the volume when the plug-in runs before the
    // effects, else into the level the plug-in's input is mixed at. A plug-in that attenuates by
    // itself gets the signal whole, and the kit only learns how audible the source is.
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        const float gain = (m_Cache.attenuation - 1.0f) * m_SpatializerData[kSpatializerDataSpatialBlend] + 1.0f;
        const MixerEffectDefinition* definition = spatializerState != nullptr ? spatializerState->definition : nullptr;
        const bool selfAttenuating =
            definition != nullptr && (definition->Effect().flags & kAudioEffectFlagAppliesDistanceAttenuation) != 0;
        const bool beforeEffects = !m_SpatializePostEffects || m_BypassEffects;
        float mix = 1.0f;
        if (selfAttenuating)
            m_Cache.audibility = gain;
        else if (beforeEffects)
            m_Cache.volume = m_Volume * gain;
        else
        {
            mix = gain;
            m_Cache.audibility = gain;
        }
        FMOD::DSPConnection* connection = nullptr;
        if (CheckAudioKitCall(m_SpatializerDSP->getInput(0, nullptr, &connection), kUpdateUnit, __LINE__,
                "dsp->getInput(0, NULL, &dspCon)") && connection != nullptr)
            CheckAudioKitCall(connection->setMix(mix), kUpdateUnit, __LINE__, "dspCon->setMix(gain)");
    }
    if (m_DryGroup != nullptr)
        CheckAudioKitCall(m_DryGroup->setAudibilityFactor(m_Cache.audibility), kUpdateUnit, __LINE__,
            "m_dryGroup->setAudibilityFactor(audibilityFactor)");
    m_Cache.mute = m_Mute;
    m_Cache.priority = m_Priority;
}

void AudioSource::UpdateChannels(const Vector3f* worldPosition)
{
    UpdateCache(worldPosition);
    // A source whose every channel is virtual (or that has none) needs no effects running.
    bool allVirtual = ApplyToChannel(m_Channel, 1.0f);
    for (OneShot* oneShot : m_OneShots)
        allVirtual = ApplyToChannel(oneShot->channel, oneShot->volumeScale) && allVirtual;
    for (AudioSampleProvider* provider : m_SampleProviders)
        allVirtual = ApplyToChannel(provider->channel, 1.0f) && allVirtual;
    for (SoundChannel& lent : m_LentChannels)
        allVirtual = ApplyToChannel(lent, 1.0f, true) && allVirtual;
    m_LentChannels.clear();
    const AudioManager* manager = GetAudioManagerPtr();
    allVirtual = allVirtual && manager != nullptr && manager->GetVirtualizeEffects();
    if (allVirtual != m_AllChannelsVirtual)
    {
        SetFiltersActive(!allVirtual);
        m_AllChannelsVirtual = allVirtual;
    }
    // The plug-ins read where the ears and the source are after every channel has its values.
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        auto* record = reinterpret_cast<AudioSpatializerData*>(m_SpatializerData);
        std::copy_n(m_Cache.listenerMatrix.GetPtr(), 16, record->listenerMatrix);
        std::copy_n(m_Cache.sourceMatrix.GetPtr(), 16, record->sourceMatrix);
    }
    if (m_AmbisonicData != nullptr)
    {
        std::copy_n(m_Cache.listenerMatrix.GetPtr(), 16, m_AmbisonicData->record.listenerMatrix);
        std::copy_n(m_Cache.sourceMatrix.GetPtr(), 16, m_AmbisonicData->record.sourceMatrix);
        m_AmbisonicData->record.outputChannelCount = m_Cache.speakerChannelCount;
    }
    const GameObject* gameObject = GetGameObjectPtr();
    const TypeRecord* lowPass = AudioLowPassFilter::GetClassTypeRecord();
    if (gameObject != nullptr && lowPass != nullptr)
    {
        if (auto* filter = static_cast<AudioLowPassFilter*>(FindComponentOfType(*gameObject, *lowPass)))
        {
            const float level = Clamp01(CurveAtDistance(filter->GetCutoffCurve(), m_Cache.distance, m_MaxDistance));
            filter->SetCutoffParameter(level * 21990.0f + 10.0f);
        }
    }
}
