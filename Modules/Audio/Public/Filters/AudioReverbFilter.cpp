/*
 * Keeps fourteen reverb values and a preset number, and sends all the values to the kit unit on
 * each Update. ApplyPreset runs first and copies the chosen row over the stored values, so a
 * preset takes precedence over what was set or loaded. The table of parameters drives defaults,
 * clamping and names, as in the other table-based filters.
 */
#include "Modules/Audio/Public/Filters/AudioReverbFilter.h"

#include <type_traits>

#include "Modules/Audio/Public/Filters/AudioReverbPresets.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioReverbFilter, 164)

namespace
{
// Rows must stay in the order of the Parameter enum, since both index m_Values. The range 0 to 0
// of "m_ReflectionsDelay" is not applied: its last field is false, so ClampAudioFilterParameters
// passes over it and any value survives.
const AudioFilterParameter kReverbParameters[] = {
    {"m_DryLevel", 0, 0.0f, -10000.0f, 0.0f},
    {"m_Room", 1, 0.0f, -10000.0f, 0.0f},
    {"m_RoomHF", 2, 0.0f, -10000.0f, 0.0f},
    {"m_DecayTime", 3, 1.0f, 0.1f, 20.0f},
    {"m_DecayHFRatio", 4, 0.5f, 0.1f, 2.0f},
    {"m_ReflectionsLevel", 5, -10000.0f, -10000.0f, 1000.0f},
    {"m_ReflectionsDelay", 6, 0.0f, 0.0f, 0.0f, false},
    {"m_ReverbLevel", 7, 0.0f, -10000.0f, 2000.0f},
    {"m_ReverbDelay", 8, 0.04f, 0.0f, 0.1f},
    {"m_Diffusion", 9, 100.0f, 0.0f, 100.0f},
    {"m_Density", 10, 100.0f, 0.0f, 100.0f},
    {"m_HFReference", 11, 5000.0f, 20.0f, 20000.0f},
    {"m_RoomLF", 12, 0.0f, -10000.0f, 0.0f},
    {"m_LFReference", 13, 250.0f, 20.0f, 10000.0f},
};
// "m_ReflectionsDelay" is stored last.
const int kReverbStoredOrder[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 6};
} // namespace

AudioReverbFilter::AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = FMOD_DSP_TYPE_SFXREVERB;
    // m_Values has no initialiser of its own, so this is what gives it defined contents.
    ResetAudioFilterParameters(kReverbParameters, m_Values);
}

AudioReverbFilter::~AudioReverbFilter() = default;

void AudioReverbFilter::Reset()
{
    Super::Reset();
    // With a preset row still selected, the next Update would overwrite most of the defaults
    // restored below.
    m_ReverbPreset = kUserPreset;
    ResetAudioFilterParameters(kReverbParameters, m_Values);
}

void AudioReverbFilter::CheckConsistency()
{
    Super::CheckConsistency();
    ClampAudioFilterParameters(kReverbParameters, m_Values);
}

void AudioReverbFilter::ApplyPreset()
{
    const FMOD_REVERB_PROPERTIES* row = GetAudioReverbPreset(m_ReverbPreset);
    if (row == nullptr)
        return;
    // The record keeps its levels as integers, while the unit's parameters are all floats.
    m_Values[kRoom] = static_cast<float>(row->Room);
    m_Values[kRoomHF] = static_cast<float>(row->RoomHF);
    m_Values[kRoomLF] = static_cast<float>(row->RoomLF);
    m_Values[kDecayTime] = row->DecayTime;
    m_Values[kDecayHFRatio] = row->DecayHFRatio;
    m_Values[kReflectionsLevel] = static_cast<float>(row->Reflections);
    m_Values[kReverbLevel] = static_cast<float>(row->Reverb);
    m_Values[kReverbDelay] = row->ReverbDelay;
    m_Values[kHFReference] = row->HFReference;
    m_Values[kLFReference] = row->LFReference;
    m_Values[kDiffusion] = row->Diffusion;
    m_Values[kDensity] = row->Density;
}

void AudioReverbFilter::Update()
{
    ApplyPreset();
    for (int index = 0; index < kParameterCount; ++index)
        SetDSPParameter(kReverbParameters[index].kitIndex, m_Values[index]);
}

void AudioReverbFilter::SetParameter(Parameter parameter, float value)
{
    // Under a preset from 0 to 26 the value lasts only if it is the dry level or the reflections
    // delay; Update copies the row over the others before writing.
    m_Values[parameter] = value;
    Update();
}

void AudioReverbFilter::SetReverbPreset(int32_t preset)
{
    // Going from a preset to kUserPreset copies nothing, so the last row's values stay as the
    // starting point for the user's own.
    m_ReverbPreset = preset;
    ApplyPreset();
    Update();
}

template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        TransferAudioFilterParameters(transfer, kReverbParameters, kReverbStoredOrder, m_Values);
        transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(AudioReverbFilter)
