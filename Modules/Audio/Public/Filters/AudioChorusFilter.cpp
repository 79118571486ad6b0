/*
 * Keeps seven chorus settings as floats and copies them to the audio unit. One parameter table
 * drives defaults, clamping, serialization and unit writes, so its rows must follow the Parameter
 * enum that indexes m_Values. Reset and CheckConsistency change the stored values without calling
 * Update themselves, whereas SetParameter does both.
 */
#include "Modules/Audio/Public/Filters/AudioChorusFilter.h"

#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioChorusFilter, 166)

namespace
{
const AudioFilterParameter kAudioChorusFilterParameters[] = {
    {"m_DryMix", 0, 0.5f, 0.0f, 1.0f},
    {"m_WetMix1", 1, 0.5f, 0.0f, 1.0f},
    {"m_WetMix2", 2, 0.5f, 0.0f, 1.0f},
    {"m_WetMix3", 3, 0.5f, 0.0f, 1.0f},
    {"m_Delay", 4, 40.0f, 0.1f, 100.0f},
    {"m_Rate", 5, 0.8f, 0.0f, 20.0f},
    {"m_Depth", 6, 0.03f, 0.0f, 1.0f},
};
const int kAudioChorusFilterStoredOrder[] = {0, 1, 2, 3, 4, 5, 6};
} // namespace

AudioChorusFilter::AudioChorusFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = FMOD_DSP_TYPE_CHORUS;
    // m_Values has no initializer, so this fills it before anything can read it.
    ResetAudioFilterParameters(kAudioChorusFilterParameters, m_Values);
}

AudioChorusFilter::~AudioChorusFilter() = default;

void AudioChorusFilter::Reset()
{
    Super::Reset();
    ResetAudioFilterParameters(kAudioChorusFilterParameters, m_Values);
}

void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    ClampAudioFilterParameters(kAudioChorusFilterParameters, m_Values);
}

void AudioChorusFilter::Update()
{
    for (int index = 0; index < kParameterCount; ++index)
        SetDSPParameter(kAudioChorusFilterParameters[index].kitIndex, m_Values[index]);
}

void AudioChorusFilter::SetParameter(Parameter parameter, float value)
{
    // No clamp happens here: a m_Depth of 3 is stored and written as 3, and becomes 1 only when
    // CheckConsistency runs.
    m_Values[parameter] = value;
    Update();
}

template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The values are plain floats with no object references, so the PPtr remapping pass needs only
    // the base class data.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        TransferAudioFilterParameters(transfer, kAudioChorusFilterParameters, kAudioChorusFilterStoredOrder, m_Values);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioChorusFilter)
