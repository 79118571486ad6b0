// Where a source's sound goes: its own dry and wet groups, the output the switches choose, and the
// GameObject's filters in the wet group.
#include <limits>
#include <new>

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioFilterChain.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Filters/AudioFilter.h"
#include "Modules/Audio/Public/mixer/AudioMixer.h"
#include "Modules/Audio/Public/mixer/MixerEffectDefinition.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"

namespace
{
// Passed with the line number to each checked kit call in this file, as the place a failure is
// reported against.
constexpr const char* kRoutingUnit = "Modules/Audio/Public/AudioSource";
} // namespace

// The handler is registered against this class's own type record, and the static_cast in
// HandleDidAddComponent relies on that: the receiver has to be an AudioSource.
void AudioSource::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnDidAddComponentMessage, &HandleDidAddComponent,
        g_OnDidAddComponentMessage.m_ParameterType);
}

// The message's contents are ignored: whatever component was added, the whole chain is collected
// and rebuilt, which also puts a new filter in its proper place among the old ones.
void AudioSource::HandleDidAddComponent(Object* receiver, int32_t, MessageData*)
{
    // A filter added while the source plays joins the chain at once.
    static_cast<AudioSource*>(receiver)->ApplyFilterChain();
}

// Can be called repeatedly: it builds just what is missing, brings the spatializer in line with
// m_Spatialize, and ends by routing the groups. Without a manager or kit system it does nothing
// and the groups stay null, which is why the methods that use them test for null first.
void AudioSource::SetupGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    // Something is about to play: a source left silent (so counted all-virtual, its filters off)
    // would play its first blocks unfiltered until the next update. That update decides again.
    m_AllChannelsVirtual = false;
    FMOD::System* system = manager->GetFMODSystem();
    if (m_DryGroup == nullptr)
    {
        CheckAudioKitCall(system->createChannelGroup("ASrcDryGroup", &m_DryGroup), kRoutingUnit, __LINE__,
            "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
        if (m_WetGroup == nullptr)
            CheckAudioKitCall(system->createChannelGroup("ASrcWetGroup", &m_WetGroup), kRoutingUnit, __LINE__,
                "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    }
    // Three cases: switched off, the unit is released; switched on with a unit already there, it
    // is kept along with its parameters; switched on without one, a unit is made, provided the
    // manager has a spatializer plugin.
    if (!m_Spatialize)
        ReleaseSpatializer();
    else if (m_SpatializerDSP == nullptr && manager->HasSpatializerPlugin())
    {
        // The two warnings tell two failures apart: here no definition was found for the plugin,
        // below the definition exists but gave no instance. In both cases the source goes on to be
        // routed without a spatializer.
        if (MixerEffectEntry* definition = manager->GetSpatializerDefinition())
        {
            m_SpatializerDSP = definition->CreateInstance(*system, nullptr, nullptr, nullptr, &m_SpatializerData);
            // Called directly because ApplyRouting returns before its own ApplyFilterChain when
            // there is no target group, and the new unit would then sit in no group.
            if (m_SpatializerDSP != nullptr)
                ApplyFilterChain();
            else
                ReportFixedPlace("Audio source failed to initialize audio spatializer. Please check that the project audio settings and "
                                 "make sure that the selected spatializer is compatible with the target.",
                    kLogModeWarning, "", 0, GetInstanceID());
        }
        else
            ReportFixedPlace("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio "
                             "project settings, but the associated plugin was not found or initialized properly. Please make sure "
                             "that the selected spatializer is compatible with the target.",
                kLogModeWarning, "", 0, GetInstanceID());
    }
    ApplyRouting();
}

// False means either that no spatializer exists or that it refused the index or value. Nothing is
// stored here, unlike the ambisonic values, so a value set before the unit exists is lost.
bool AudioSource::SetSpatializerFloat(int index, float value)
{
    return m_SpatializerDSP != nullptr && m_SpatializerDSP->setParameter(index, value) == FMOD_OK;
}

bool AudioSource::GetSpatializerFloat(int index, float* value) const
{
    return m_SpatializerDSP != nullptr && value != nullptr &&
        m_SpatializerDSP->getParameter(index, value, nullptr, 0) == FMOD_OK;
}

// Makes the block on first use and sizes its value list to the current decoder's parameter count.
// Callers must still test m_AmbisonicData, since the allocation may return null, and must check
// indexes against the list, which stays empty until a decoder definition has been found.
void AudioSource::PrepareAmbisonicParameters()
{
    if (m_AmbisonicData == nullptr)
    {
        void* memory = AllocateMemory(sizeof(AmbisonicParameters), alignof(AmbisonicParameters), kMemAudio,
            kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (memory == nullptr)
            return;
        m_AmbisonicData = new (memory) AmbisonicParameters{};
        // Indexes 0, 5, 10 and 15 are the diagonal of a 4x4 matrix stored as 16 floats, so
        // listener and source both start without rotation or offset.
        for (int diagonal : {0, 5, 10, 15})
        {
            m_AmbisonicData->record.listenerMatrix[diagonal] = 1.0f;
            m_AmbisonicData->record.sourceMatrix[diagonal] = 1.0f;
        }
    }
    AudioManager* manager = GetAudioManagerPtr();
    MixerEffectEntry* entry = manager != nullptr ? manager->GetAmbisonicDecoderDefinition(kAudioEffectFlagAmbisonicDecoder) : nullptr;
    if (entry == nullptr || entry->definition == nullptr)
        return;
    const size_t count = entry->definition->Effect().parameterCount;
    // Infinity marks a parameter nobody has set. When the count differs, say from 3 to 5, the
    // three old values are dropped and all five start as infinity; while it matches, repeated
    // calls keep what was stored.
    if (m_AmbisonicData->values.size() != count)
    {
        // Emptied first because a resize alone would fill just the added elements and keep old
        // values in front.
        m_AmbisonicData->values.clear();
        m_AmbisonicData->values.shrink_to_fit();
        m_AmbisonicData->values.resize_initialized(count, std::numeric_limits<float>::infinity());
    }
}

// The block was built with placement new, so the destructor is run by hand before the memory goes
// back under the label it was allocated with. Channels were handed the address of its record, so
// they have to be stopped before this is called.
void AudioSource::ReleaseAmbisonicParameters()
{
    if (m_AmbisonicData == nullptr)
        return;
    m_AmbisonicData->~AmbisonicParameters();
    FreeMemory(m_AmbisonicData, kMemAudio);
    m_AmbisonicData = nullptr;
}

// Stores the value first, then passes it to the decoders now playing. With nothing playing it
// still returns true, and ApplyAmbisonicDecoder hands the value over when a channel starts. False
// after the range check means a decoder refused it; the stored value stays and the remaining
// channels still receive it.
bool AudioSource::SetAmbisonicDecoderFloat(int index, float value)
{
    PrepareAmbisonicParameters();
    if (m_AmbisonicData == nullptr || index < 0 || static_cast<size_t>(index) >= m_AmbisonicData->values.size())
        return false;
    m_AmbisonicData->values[index] = value;
    bool result = true;
    auto forward = [&](SoundChannel& channel) {
        // A channel without an instance or without a decoder is skipped and does not count as a
        // failure.
        SoundChannelInstance* instance = channel.GetInstance();
        if (instance != nullptr && instance->GetDSP() != nullptr && instance->GetDSP()->setParameter(index, value) != FMOD_OK)
            result = false;
    };
    forward(m_Channel);
    for (OneShot* oneShot : m_OneShots)
        forward(oneShot->channel);
    return result;
}

// Answers from the stored values, not from a decoder. A parameter that was neither set nor learned
// from a decoder still holds infinity and gives false, with *value left untouched.
bool AudioSource::GetAmbisonicDecoderFloat(int index, float* value) const
{
    if (m_AmbisonicData == nullptr || value == nullptr || index < 0 || static_cast<size_t>(index) >= m_AmbisonicData->values.size())
        return false;
    const float stored = m_AmbisonicData->values[index];
    if (stored == std::numeric_limits<float>::infinity())
        return false;
    *value = stored;
    return true;
}

// Gives a channel its decoder and brings stored and decoder values together. A channel that
// already has a unit is left as it is, so a second call does nothing to it.
void AudioSource::ApplyAmbisonicDecoder(SoundChannel& channel)
{
    PrepareAmbisonicParameters();
    SoundChannelInstance* instance = channel.GetInstance();
    if (m_AmbisonicData == nullptr || instance == nullptr || instance->GetDSP() != nullptr)
        return;
    instance->AttachDSP(static_cast<int>(kAudioEffectFlagAmbisonicDecoder), &m_AmbisonicData->record);
    FMOD::DSP* decoder = instance->GetDSP();
    if (decoder == nullptr)
    {
        ReportFixedPlace("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created "
                         "successfully. Make sure an ambisonic decoder is selected in the audio settings.",
            kLogModeWarning, "", 0, GetInstanceID());
        return;
    }
    for (size_t index = 0; index < m_AmbisonicData->values.size(); ++index)
    {
        // Values travel in both directions. With stored values {infinity, 0.5}, parameter 0 is
        // read from the decoder and kept, while parameter 1 is set to 0.5 on it. From then on the
        // learned value counts as stored, so later channels are given it too. If the read fails,
        // the infinity stays.
        float& stored = m_AmbisonicData->values[index];
        if (stored == std::numeric_limits<float>::infinity())
        {
            float own = 0.0f;
            if (decoder->getParameter(static_cast<int>(index), &own, nullptr, 0) == FMOD_OK)
                stored = own;
        }
        else
            decoder->setParameter(static_cast<int>(index), stored);
    }
}

// The data pointer was filled in when the unit was created, so it is dropped together with the
// unit. Calling this without a unit is harmless.
void AudioSource::ReleaseSpatializer()
{
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
        m_SpatializerDSP->release();
    m_SpatializerDSP = nullptr;
}

void AudioSource::SetSpatialize(bool spatialize)
{
    const bool changed = spatialize != m_Spatialize;
    m_Spatialize = spatialize;
    // A mismatch between the wish and the unit sends both directions through SetupGroups, which
    // creates or releases the unit.
    if (spatialize != (m_SpatializerDSP != nullptr))
        SetupGroups();
    // Counts a changed setting and also an unmet wish. Without a usable plugin,
    // SetSpatialize(true) twice adds 2: once for the change, once because there is still no unit.
    // With a working plugin the second call adds nothing.
    if (changed || spatialize != (m_SpatializerDSP != nullptr))
        ++m_SpatializerChangeCount;
}

void AudioSource::SetSpatializePostEffects(bool postEffects)
{
    const bool changed = postEffects != m_SpatializePostEffects;
    m_SpatializePostEffects = postEffects;
    // Rebuilding the chain is what moves the unit between the dry and the wet group.
    if (m_SpatializerDSP != nullptr)
        ApplyFilterChain();
    if (m_SpatializerDSP != nullptr || changed)
        ++m_SpatializerChangeCount;
}

// Normally the dry group feeds the wet group and the wet group feeds the target, so the sound
// passes the filters. With effects bypassed the dry group feeds the target directly. Parents are
// compared first, so a group already in place is not added again.
void AudioSource::ApplyRouting()
{
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    FMOD::ChannelGroup* target = TargetGroup();
    if (target == nullptr)
        return;
    FMOD::ChannelGroup* parent = nullptr;
    if (m_BypassEffects)
    {
        if (CheckAudioKitCall(m_DryGroup->getParentGroup(&parent), kRoutingUnit, __LINE__, "m_dryGroup->getParentGroup(&parentGroup)") &&
            parent != target)
            CheckAudioKitCall(target->addGroup(m_DryGroup), kRoutingUnit, __LINE__, "newParentGroup->addGroup(m_dryGroup)");
    }
    else if (CheckAudioKitCall(m_DryGroup->getParentGroup(&parent), kRoutingUnit, __LINE__, "m_dryGroup->getParentGroup(&parentGroup)") &&
        parent != m_WetGroup)
        CheckAudioKitCall(m_WetGroup->addGroup(m_DryGroup), kRoutingUnit, __LINE__, "m_wetGroup->addGroup(m_dryGroup)");
    // The wet group hangs under the target in both cases, so ending a bypass needs no more than
    // moving the dry group back.
    if (CheckAudioKitCall(m_WetGroup->getParentGroup(&parent), kRoutingUnit, __LINE__, "m_wetGroup->getParentGroup(&parentGroup)") &&
        parent != target)
        CheckAudioKitCall(target->addGroup(m_WetGroup), kRoutingUnit, __LINE__, "newParentGroup->addGroup(m_wetGroup)");
    ApplyFilterChain();
}

// Rebuilds the order from scratch: each unit is taken out and added again in the order collected.
// If C joins A and B, all three are removed and re-added, so C's place follows from the collection
// and not from when it arrived.
void AudioSource::ApplyFilterChain()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (m_WetGroup == nullptr || gameObject == nullptr)
        return;
    dynamic_array<AudioFilterChainEntry> chain(kMemTempAlloc);
    CollectAudioFilterChain(*gameObject, true, chain);
    for (const AudioFilterChainEntry& entry : chain)
    {
        // A script filter the source plays as its generator is its sound, not an effect on it.
        if (entry.script != nullptr && entry.script->IsPlayedBySource())
            continue;
        CheckAudioKitCall(entry.dsp->remove(), kRoutingUnit, __LINE__, "dsp->remove()");
        CheckAudioKitCall(m_WetGroup->addDSP(entry.dsp, nullptr), kRoutingUnit, __LINE__, "m_wetGroup->addDSP(dsp, 0)");
    }
    if (m_SpatializerDSP != nullptr)
    {
        // Taken out first because it may sit in the other group after a switch changed. It is
        // added after the filters, so in the wet group it keeps a fixed place relative to them.
        // Under bypass the dry group is the only choice, as the sound no longer runs through the
        // wet one.
        CheckAudioKitCall(m_SpatializerDSP->remove(), kRoutingUnit, __LINE__, "m_SpatializerDSP->remove()");
        // Before the effects, in the dry group, unless it is to hear them.
        if (m_BypassEffects || !m_SpatializePostEffects)
            CheckAudioKitCall(m_DryGroup->addDSP(m_SpatializerDSP, nullptr), kRoutingUnit, __LINE__,
                "m_dryGroup->addDSP(m_SpatializerDSP, NULL)");
        else
            CheckAudioKitCall(m_WetGroup->addDSP(m_SpatializerDSP, nullptr), kRoutingUnit, __LINE__,
                "m_wetGroup->addDSP(m_SpatializerDSP, NULL)");
    }
    // Units just put in take the state of the rest: off while all channels are virtual, otherwise
    // on.
    SetFiltersActive(!m_AllChannelsVirtual);
}

// Bypass switches off the filters but not the spatializer: with active true and m_BypassEffects
// set, the spatializer runs and the filters do not.
void AudioSource::SetFiltersActive(bool active)
{
    if (m_SpatializerDSP != nullptr)
        CheckAudioKitCall(m_SpatializerDSP->setActive(active), kRoutingUnit, __LINE__, "m_SpatializerDSP->setActive(active)");
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int32_t index = 0; index < gameObject->GetComponentCount(); ++index)
    {
        if (auto* filter = dynamic_cast<AudioFilter*>(&gameObject->GetComponentAtIndex(index)))
        {
            if (FMOD::DSP* dsp = filter->GetOrCreateDSP())
                dsp->setActive(active && !m_BypassEffects);
        }
    }
}

// Takes the filters out of the group and the source off the manager's list, but keeps both groups
// and the spatializer. The next SetupGroups puts the filters back through ApplyRouting.
void AudioSource::ReleaseFilterChain()
{
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        dynamic_array<AudioFilterChainEntry> chain(kMemTempAlloc);
        CollectAudioFilterChain(*gameObject, false, chain);
        for (const AudioFilterChainEntry& entry : chain)
            CheckAudioKitCall(entry.dsp->remove(), kRoutingUnit, __LINE__, "dsp->remove()");
    }
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(*this);
}

void AudioSource::ReleaseKitObjects()
{
    // The providers' owners learn from `detached` that nothing reads their rings any more.
    DetachSampleProviders();
    ReleaseOwnKitObjects();
}

// Leaves the sample providers in their list, so ReattachSampleProviders can bring them back once
// there are groups again. Playback stops first, before the units and groups it runs through are
// released.
void AudioSource::ReleaseOwnKitObjects()
{
    Stop(true);
    if (GameObject* gameObject = GetGameObjectPtr())
        ReleaseAudioFilterUnits(*gameObject);
    ReleaseSpatializer();
    ReleaseAmbisonicParameters();
    if (m_DryGroup != nullptr)
        CheckAudioKitCall(m_DryGroup->release(), kRoutingUnit, __LINE__, "m_dryGroup->release()");
    // Set to null so that a later SetupGroups creates the groups anew.
    m_DryGroup = nullptr;
    if (m_WetGroup != nullptr)
        CheckAudioKitCall(m_WetGroup->release(), kRoutingUnit, __LINE__, "m_wetGroup->release()");
    m_WetGroup = nullptr;
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    // Moves the dry group, and through ApplyFilterChain also places the spatializer and switches
    // the filters.
    ApplyRouting();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    ApplyRouting();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    ApplyRouting();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    if (m_IgnoreListenerVolume == ignore)
        return;
    m_IgnoreListenerVolume = ignore;
    ApplyRouting();
}

// The buffer is filled either way. Without a group the source is simply silent: zeros and true. If
// the kit refuses the call, the result is zeros and false.
bool AudioSource::GetOutputData(float* samples, int count, int channel)
{
    if (m_DryGroup != nullptr &&
        CheckAudioKitCall(m_DryGroup->getWaveData(samples, count, channel), kRoutingUnit, __LINE__,
            "m_dryGroup->getWaveData(samples, numSamples, channelOffset)"))
        return true;
    for (int index = 0; index < count; ++index)
        samples[index] = 0.0f;
    return m_DryGroup == nullptr;
}

// Returns by the same rule as GetOutputData: zeros with true when there is no group, zeros with
// false when the kit fails.
bool AudioSource::GetSpectrumData(float* samples, int count, int channel, int window)
{
    if (m_DryGroup != nullptr &&
        CheckAudioKitCall(m_DryGroup->getSpectrum(samples, count, channel, static_cast<FMOD_DSP_FFT_WINDOW>(window)), kRoutingUnit,
            __LINE__, "m_dryGroup->getSpectrum(samples, numSamples, channelOffset, windowType)"))
        return true;
    for (int index = 0; index < count; ++index)
        samples[index] = 0.0f;
    return m_DryGroup == nullptr;
}

// Goes from the stored ID to the mixer group, then to its mixer, which knows the channel group.
// Null if either reference does not resolve.
FMOD::ChannelGroup* AudioSource::MixerGroupTarget() const
{
    auto* group = static_cast<AudioMixerGroup*>(
        ResolveReferenceOfClass(m_OutputAudioMixerGroup.m_InstanceID, AudioMixerGroup::GetClassTypeRecord()));
    if (group == nullptr)
        return nullptr;
    auto* mixer = static_cast<AudioMixer*>(ResolveReferenceOfClass(group->GetAudioMixer(), AudioMixer::GetClassTypeRecord()));
    return mixer != nullptr ? mixer->GetGroupChannelGroup(group->GetGroupID()) : nullptr;
}

void AudioSource::SetOutputAudioMixerGroup(int32_t group)
{
    // Stored even if it resolves to nothing; the reference is looked up anew each time.
    m_OutputAudioMixerGroup.m_InstanceID = group;
    ApplyRouting();
    // A mixer idle long enough to suspend wakes for the source that joins it.
    if (auto* target = static_cast<AudioMixerGroup*>(ResolveReferenceOfClass(group, AudioMixerGroup::GetClassTypeRecord())))
        if (auto* mixer = static_cast<AudioMixer*>(ResolveReferenceOfClass(target->GetAudioMixer(), AudioMixer::GetClassTypeRecord())))
            mixer->ResumeProcessing();
}
