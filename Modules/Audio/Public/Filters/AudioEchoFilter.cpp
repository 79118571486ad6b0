/*
 * Drives an echo unit from an integer delay plus three table-driven floats. The delay sits outside
 * the table, so reset, clamping, transfer and Update each handle it separately. Enum order, unit
 * index and stored order all differ here, and the tables translate between them.
 */
#include "Modules/Audio/Public/Filters/AudioEchoFilter.h"

#include <algorithm>

#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioEchoFilter, 168)

namespace
{
const AudioFilterParameter kEchoParameters[] = {
    {"m_DecayRatio", 1, 0.5f, 0.0f, 1.0f},
    {"m_DryMix", 3, 1.0f, 0.0f, 1.0f},
    {"m_WetMix", 4, 1.0f, 0.0f, 1.0f},
};
// Entries are table rows in serialized order: 0, 2, 1 gives decay, wet, dry. Changing it alters
// the stored layout, not the unit writes.
const int kEchoStoredOrder[] = {0, 2, 1};
} // namespace

AudioEchoFilter::AudioEchoFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = FMOD_DSP_TYPE_ECHO;
    ResetAudioFilterParameters(kEchoParameters, m_Values);
}

AudioEchoFilter::~AudioEchoFilter() = default;

void AudioEchoFilter::Reset()
{
    Super::Reset();
    // The member initializer covers construction only, so a reset must restore the delay
    // explicitly.
    m_Delay = 500;
    ResetAudioFilterParameters(kEchoParameters, m_Values);
}

void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // A stored 4294967295 means -1 to the range check, below it.
    m_Delay = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(m_Delay), 10, 5000));
    ClampAudioFilterParameters(kEchoParameters, m_Values);
}

void AudioEchoFilter::Update()
{
    SetDSPParameter(0, static_cast<float>(m_Delay));
    // The loop index is not the unit index: kDryMix is 1 but goes to unit index 3.
    for (int index = 0; index < kParameterCount; ++index)
        SetDSPParameter(kEchoParameters[index].kitIndex, m_Values[index]);
}

void AudioEchoFilter::SetDelay(uint32_t delay)
{
    m_Delay = delay;
    Update();
}

void AudioEchoFilter::SetParameter(Parameter parameter, float value)
{
    m_Values[parameter] = value;
    Update();
}

template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The delay is transferred ahead of the table values, which fixes its place in the stored
        // order.
        transfer.Transfer(m_Delay, "m_Delay");
        TransferAudioFilterParameters(transfer, kEchoParameters, kEchoStoredOrder, m_Values);
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioEchoFilter)
