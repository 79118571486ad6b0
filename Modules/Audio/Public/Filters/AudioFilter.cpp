/*
 * Everything here turns on m_DSP: GetOrCreateDSP fills it, ReleaseDSP empties it, and the methods
 * between them do nothing while it is null. A parameter set before the unit exists is therefore
 * dropped, so the concrete filter keeps its own values and Update writes them again once there is
 * a unit.
 */
#include "Modules/Audio/Public/Filters/AudioFilter.h"

#include <algorithm>
#include <cmath>

#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

// The audio module registers the class in its own order (AudioModule.cpp), without a factory.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioFilter, 181)

AudioFilter::AudioFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

AudioFilter::~AudioFilter() = default;

void AudioFilter::ReleaseBeforeDestroy()
{
    ReleaseDSP();
    Super::ReleaseBeforeDestroy();
}

void AudioFilter::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    Update();
}

FMOD::DSP* AudioFilter::GetOrCreateDSP()
{
    if (m_DSP != nullptr || m_DSPType == kNoDSPType)
        return m_DSP;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return nullptr;
    FMOD::DSP* made = nullptr;
    // A failed creation leaves m_DSP null, so the next call tries again.
    if (manager->GetFMODSystem()->createDSPByType(static_cast<FMOD_DSP_TYPE>(m_DSPType), &made) != FMOD_OK)
        return nullptr;
    m_DSP = made;
    m_DSP->setBypass(!GetEnabled());
    return m_DSP;
}

void AudioFilter::AddToManager()
{
    const AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    // The unit has to exist before Update, whose writes would otherwise be lost, and it runs only
    // after its parameters are in.
    GetOrCreateDSP();
    Update();
    if (m_DSP != nullptr)
        m_DSP->setBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    m_DSP->release();
    m_DSP = nullptr;
}

void AudioFilter::SetDSPParameter(int index, float value)
{
    if (m_DSP != nullptr)
        m_DSP->setParameter(index, value);
}

float ClampAudioFilterValue(float value, float low, float high)
{
    // std::clamp would hand a NaN back, since both of its comparisons are false for one.
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}
