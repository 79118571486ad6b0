/*
 * Holds a single distortion level and passes it to the audio unit through the same table-driven
 * helpers a filter with many parameters would use. Loading, resetting and clamping work on
 * m_Values; Update is the step that carries the value to the unit.
 */
#include "Modules/Audio/Public/Filters/AudioDistortionFilter.h"

#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioDistortionFilter, 170)

namespace
{
// Row order must match the Parameter enum, since Update pairs row and value by position. A new
// parameter needs an enum entry, a row here and a place in the stored order.
const AudioFilterParameter kAudioDistortionFilterParameters[] = {
    {"m_DistortionLevel", 0, 0.5f, 0.0f, 1.0f},
};
const int kAudioDistortionFilterStoredOrder[] = {0};
} // namespace

AudioDistortionFilter::AudioDistortionFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = FMOD_DSP_TYPE_DISTORTION;
    ResetAudioFilterParameters(kAudioDistortionFilterParameters, m_Values);
}

AudioDistortionFilter::~AudioDistortionFilter() = default;

void AudioDistortionFilter::Reset()
{
    Super::Reset();
    ResetAudioFilterParameters(kAudioDistortionFilterParameters, m_Values);
}

void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    ClampAudioFilterParameters(kAudioDistortionFilterParameters, m_Values);
}

void AudioDistortionFilter::Update()
{
    for (int index = 0; index < kParameterCount; ++index)
        SetDSPParameter(kAudioDistortionFilterParameters[index].kitIndex, m_Values[index]);
}

void AudioDistortionFilter::SetParameter(Parameter parameter, float value)
{
    // A level of 1.5 reaches the unit unclamped; a later CheckConsistency brings the stored value
    // to 1, and another Update is needed to send that.
    m_Values[parameter] = value;
    Update();
}

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        TransferAudioFilterParameters(transfer, kAudioDistortionFilterParameters, kAudioDistortionFilterStoredOrder, m_Values);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioDistortionFilter)
