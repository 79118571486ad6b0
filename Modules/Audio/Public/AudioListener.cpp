/*
 * Feeds the listener's Transform to the audio manager and hangs its GameObject's filter units on
 * the manager's "FX_IgnoreVol" group. AddToManager takes a starting position, joins the list,
 * attaches the filters and sends a first state; after that the frame or the fixed-step hook
 * repeats the update, whichever the velocity mode picks. The static data readers use no listener
 * at all: they go straight to the kit's master group.
 */
#include "Modules/Audio/Public/AudioListener.h"

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioFilterChain.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Filters/AudioFilter.h"
#include "Modules/Audio/Public/Filters/AudioLowPassFilter.h"
#include "Modules/Audio/Public/ScriptAudioFilter.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioListener, 81)

namespace
{
// A direction of (near) no length is sent as none, never divided by.
Vector3f UnitOrZero(const Vector3f& direction)
{
    // A Transform with zero scale, for one, can yield such a direction.
    const float length = Magnitude(direction);
    return length > 0.00001f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
}
// The master group when the kit runs and `channel` is one of its output channels.
AudioListener::MixDataResult MasterGroupFor(int channel, const char* disabledMessage, FMOD::ChannelGroup*& master)
{
    // Finds the group that GetOutputData and GetSpectrumData read, and turns each obstacle into
    // the result they pass on. `master` may be used only after kFilled.
    AudioManager* manager = GetAudioManagerPtr();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    // Without a running kit, an error is logged only when audio was disabled; a missing manager or
    // a kit that is merely absent gives kNotFilled quietly.
    if (system == nullptr)
    {
        if (manager != nullptr && manager->IsAudioDisabled())
        {
            ReportError(disabledMessage);
            return AudioListener::MixDataResult::kAudioDisabled;
        }
        return AudioListener::MixDataResult::kNotFilled;
    }
    if (system->getMasterChannelGroup(&master) != FMOD_OK || master == nullptr)
        return AudioListener::MixDataResult::kNotFilled;
    int outputChannels = 0;
    if (system->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr) != FMOD_OK)
        return AudioListener::MixDataResult::kInvalidChannel;
    // 0 asks for the speaker mode's channels: what the mix has.
    if (outputChannels == 0)
        outputChannels = system->MixChannels();
    // Channels count from 0, so a stereo mix accepts 0 and 1.
    if (channel < 0 || channel >= outputChannels)
        return AudioListener::MixDataResult::kInvalidChannel;
    return AudioListener::MixDataResult::kFilled;
}
} // namespace

// The kit judges `count` itself; its refusal comes back as kNotFilled. `samples` must have room
// for `count` floats.
AudioListener::MixDataResult AudioListener::GetOutputData(float* samples, int count, int channel)
{
    FMOD::ChannelGroup* master = nullptr;
    const MixDataResult result = MasterGroupFor(channel,
        "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings.", master);
    if (result != MixDataResult::kFilled)
        return result;
    return master->getWaveData(samples, count, channel) == FMOD_OK ? MixDataResult::kFilled : MixDataResult::kNotFilled;
}

// `window` goes to the kit unchecked as its FFT window type, and a value it refuses gives
// kNotFilled.
AudioListener::MixDataResult AudioListener::GetSpectrumData(float* samples, int count, int channel, int window)
{
    FMOD::ChannelGroup* master = nullptr;
    const MixDataResult result = MasterGroupFor(channel,
        "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio project settings.", master);
    if (result != MixDataResult::kFilled)
        return result;
    return master->getSpectrum(samples, count, channel, static_cast<FMOD_DSP_FFT_WINDOW>(window)) == FMOD_OK
        ? MixDataResult::kFilled
        : MixDataResult::kNotFilled;
}

AudioListener::AudioListener(MemLabelIdentifier label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    m_WorldToLocal.SetIdentity();
}

AudioListener::~AudioListener() = default;

void AudioListener::Reset()
{
    Super::Reset();
    m_ExtensionProperties.Clear();
}

// Ties HandleDidAddComponent to this class's type record, so the message reaches listeners when
// their GameObject gains a component.
void AudioListener::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnDidAddComponentMessage, &HandleDidAddComponent,
        g_OnDidAddComponentMessage.m_ParameterType);
}

void AudioListener::HandleDidAddComponent(Object* receiver, int32_t, MessageData*)
{
    auto* listener = static_cast<AudioListener*>(receiver);
    // A listener not in the manager's list does nothing here: AddToManager gathers the filters
    // when it joins.
    if (listener->IsAddedToManager())
        listener->ApplyFilters();
}

void AudioListener::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // Taken before the first UpdateListenerState, so that update measures no movement and sends
    // zero velocity instead of a jump from the origin.
    if (const Transform* transform = GetTransformOfObject(this))
        m_LastPosition = transform->GetPosition();
    manager->AddAudioListener(*this);
    ApplyFilters();
    UpdateListenerState();
}

void AudioListener::RemoveFromManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioListener(*this);
}

// Replaces kVelocityAuto with a concrete mode the first time a hook runs. The choice then sticks:
// a Rigidbody added later changes nothing until SetVelocityUpdateMode sets automatic again.
void AudioListener::ResolveVelocityMode()
{
    if (m_VelocityUpdateMode != kVelocityAuto)
        return;
    // Looked up by name, so this code needs no Rigidbody header; when no such type is registered,
    // the listener follows the frame.
    const TypeRecord* rigidbody = FindTypeByName("Rigidbody");
    const GameObject* gameObject = GetGameObjectPtr();
    const bool carried = rigidbody != nullptr && gameObject != nullptr && FindComponentInParents(*gameObject, *rigidbody) != nullptr;
    m_VelocityUpdateMode = carried ? kVelocityFixed : kVelocityDynamic;
}

void AudioListener::FrameUpdateHook()
{
    ResolveVelocityMode();
    if (m_VelocityUpdateMode == kVelocityDynamic)
        UpdateListenerState();
}

// The counterpart of FrameUpdateHook. As the two test for different modes, one listener is not
// measured by both, which would split its movement between two time steps.
void AudioListener::FixedUpdateHook()
{
    ResolveVelocityMode();
    if (m_VelocityUpdateMode == kVelocityFixed)
        UpdateListenerState();
}

// Works out velocity as movement since the last update times the inverse time step: 0.5 units in a
// step of 0.02 seconds is 0.5 * 50 = 25 units per second. Without a time manager the factor is 1.
void AudioListener::UpdateListenerState()
{
    AudioManager* manager = GetAudioManagerPtr();
    const Transform* transform = GetTransformOfObject(this);
    if (manager == nullptr || transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const TimeManager* time = GetTimeManager();
    const float inverseDelta = time != nullptr ? time->GetInverseDeltaTime() : 1.0f;
    m_Velocity = (position - m_LastPosition) * inverseDelta;
    const Vector3f forward = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = UnitOrZero(transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    manager->UpdateListener(position, m_Velocity, up, forward);
    // Stored only after the velocity has used the old value; stored earlier, the velocity would be
    // zero.
    m_LastPosition = position;
    const GameObject* gameObject = GetGameObjectPtr();
    const TypeRecord* lowPass = AudioLowPassFilter::GetClassTypeRecord();
    if (gameObject != nullptr && lowPass != nullptr)
    {
        // The cutoff is sent again on each update, so a changed frequency reaches the unit without
        // a call of its own.
        if (auto* filter = static_cast<AudioLowPassFilter*>(FindComponentOfType(*gameObject, *lowPass)))
            filter->SetCutoffParameter(filter->GetCutoffFrequency());
    }
}

// Can be run again at any time, as it is for each component added: missing units are made, and
// units already in place are moved. It does nothing until the manager has created the group.
void AudioListener::ApplyFilters()
{
    AudioManager* manager = GetAudioManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    if (manager == nullptr || gameObject == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    dynamic_array<AudioFilterChainEntry> chain(kMemTempAlloc);
    CollectAudioFilterChain(*gameObject, true, chain);
    for (const AudioFilterChainEntry& entry : chain)
    {
        // A script filter an audio source plays as its generator stays with the source.
        if (entry.script != nullptr)
        {
            // Taking this unit would pull it out of the source that is playing it.
            if (entry.script->IsPlayedBySource())
                continue;
            entry.script->SetListener(this);
        }
        // The unit leaves whatever chain it is in before it is added, so a repeated call does not
        // add it on top of its earlier place.
        CheckAudioKitCall(entry.dsp->remove(), "Modules/Audio/Public/AudioListener", __LINE__, "dsp->remove()");
        CheckAudioKitCall(manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(entry.dsp, nullptr),
            "Modules/Audio/Public/AudioListener", __LINE__, "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

// Leaves the listener in the manager's list; CloseFMOD calls this while walking that list.
void AudioListener::Cleanup()
{
    if (GameObject* gameObject = GetGameObjectPtr())
        ReleaseAudioFilterUnits(*gameObject);
}
