/*
 * Gives a mixer its own MIXER unit in the kit and applies the mixer's weight to that unit's output
 * connection. OnRefreshFMOD creates the unit and puts it into the current channel group,
 * OnConnectFMOD looks up the connection, and OnApplyWeight sets the mix on it. Moving the unit can
 * change its connection, so OnInvalidateFMOD drops the pointer and it has to be looked up again
 * before the next weight.
 */
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"

#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/DSPConnection.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioKitCall.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Modules/Audio/Public/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace
{
constexpr const char* kMixerKitUnit = "Modules/Audio/Public/Director/AudioMixerPlayable";

void MixerKit(FMOD_RESULT result, int line, const char* text)
{
    CheckAudioKitCall(result, kMixerKitUnit, line, text);
}
} // namespace

// Without a bound runtime there is no class table to ask (native tests, a player without scripts).
ScriptingClassPtr AudioMixerPlayable::GetScriptClass() const
{
    return IsManagedRuntimeBound() ? GetAudioModuleScriptingClasses().audioMixerPlayable : nullptr;
}

bool AudioMixerPlayable::IsOfType(ScriptingClassPtr klass) const
{
    // Without a bound runtime GetScriptClass is null, so a null class must be ruled out first.
    if (klass != nullptr && klass == GetScriptClass())
        return true;
    return AudioPlayable::IsOfType(klass);
}

void AudioMixerPlayable::ReleaseScriptInstance()
{
    // The kit is called only while there is an audio manager.
    if (m_DSP != nullptr && GetAudioManagerPtr() != nullptr)
    {
        // The unit leaves its group before it is released, and the base releases the group only
        // afterwards.
        MixerKit(m_DSP->remove(), 26, "m_DSP->remove()");
        MixerKit(m_DSP->release(), 27, "m_DSP->release()");
        m_DSP = nullptr;
        m_DSPConnection = nullptr;
    }
    AudioPlayable::ReleaseScriptInstance();
}

void AudioMixerPlayable::ReleaseKitObjects()
{
    if (m_DSP != nullptr)
    {
        MixerKit(m_DSP->remove(), 26, "m_DSP->remove()");
        MixerKit(m_DSP->release(), 27, "m_DSP->release()");
    }
    // Cleared so that a later refresh creates a new unit and a later release finds nothing to
    // free.
    m_DSP = nullptr;
    m_DSPConnection = nullptr;
    AudioPlayable::ReleaseKitObjects();
}

void AudioMixerPlayable::OnRefreshFMOD(FMOD::System* system)
{
    // Created once, then reused by later refreshes.
    if (m_DSP == nullptr)
        MixerKit(system == nullptr ? FMOD_ERR_INVALID_HANDLE : system->createDSPByType(FMOD_DSP_TYPE_MIXER, &m_DSP), 48,
            "fmodSystem->createDSPByType(FMOD_DSP_TYPE_MIXER, &m_DSP)");
    // The unit may still sit in the former group, so it is taken out before it joins the current
    // one.
    MixerKit(m_DSP == nullptr ? FMOD_ERR_INVALID_HANDLE : m_DSP->remove(), 57, "m_DSP->remove()");
    MixerKit(m_ChannelGroup == nullptr || m_DSP == nullptr ? FMOD_ERR_INVALID_HANDLE : m_ChannelGroup->addDSP(m_DSP, nullptr),
        58, "m_ChannelGroup->addDSP(m_DSP, NULL)");
}

void AudioMixerPlayable::OnConnectFMOD(FMOD::System* system)
{
    (void)system;
    int outputCount = -1;
    MixerKit(m_DSP == nullptr ? FMOD_ERR_INVALID_HANDLE : m_DSP->getNumOutputs(&outputCount), 68,
        "m_DSP->getNumOutputs(&outputCount)");
    // Cleared first, so a failed lookup leaves null rather than an outdated connection.
    m_DSPConnection = nullptr;
    MixerKit(m_DSP == nullptr ? FMOD_ERR_INVALID_HANDLE : m_DSP->getOutput(0, nullptr, &m_DSPConnection), 72,
        "m_DSP->getOutput(0, NULL, &m_DSPConnection)");
}

void AudioMixerPlayable::OnInvalidateFMOD(FMOD::System* system)
{
    (void)system;
    // Only the pointer is forgotten; the unit itself stays in the group.
    m_DSPConnection = nullptr;
}

void AudioMixerPlayable::OnApplyWeight(float weight)
{
    MixerKit(m_DSPConnection == nullptr ? FMOD_ERR_INVALID_HANDLE : m_DSPConnection->setMix(weight), 93,
        "m_DSPConnection->setMix(attenuation)");
}
