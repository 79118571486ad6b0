/*
 * Keeps two floats in m_Values and copies them to the kit unit whenever Update runs. One table
 * drives the defaults, the clamping, the kit indices and the stored names, so the methods hardly
 * mention a parameter themselves.
 */
#include "Modules/Audio/Public/Filters/AudioHighPassFilter.h"

#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioHighPassFilter, 165)

namespace
{
// A row's position is also its Parameter value, so the rows must follow the enum. The helper
// templates take one N from the table and from m_Values, so a row without an enumerator does not
// compile.
const AudioFilterParameter kHighPassParameters[] = {
    {"m_CutoffFrequency", 0, 5000.0f, 10.0f, 22000.0f},
    {"m_HighpassResonanceQ", 1, 1.0f, 1.0f, 10.0f},
};
const int kHighPassStoredOrder[] = {0, 1};
} // namespace

AudioHighPassFilter::AudioHighPassFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = FMOD_DSP_TYPE_HIGHPASS;
    ResetAudioFilterParameters(kHighPassParameters, m_Values);
}

AudioHighPassFilter::~AudioHighPassFilter() = default;

void AudioHighPassFilter::Reset()
{
    Super::Reset();
    ResetAudioFilterParameters(kHighPassParameters, m_Values);
}

void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    ClampAudioFilterParameters(kHighPassParameters, m_Values);
}

void AudioHighPassFilter::Update()
{
    for (int index = 0; index < kParameterCount; ++index)
        SetDSPParameter(kHighPassParameters[index].kitIndex, m_Values[index]);
}

void AudioHighPassFilter::SetParameter(Parameter parameter, float value)
{
    // A cutoff of 5 is stored and sent as 5; CheckConsistency later raises the stored value to 10.
    m_Values[parameter] = value;
    Update();
}

template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        TransferAudioFilterParameters(transfer, kHighPassParameters, kHighPassStoredOrder, m_Values);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioHighPassFilter)
