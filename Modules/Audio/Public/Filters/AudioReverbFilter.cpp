#include "Modules/Audio/Public/Filters/AudioReverbFilter.h"

#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(AudioReverbFilter, 164)

namespace
{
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

// The read columns of the preset table; in every row Room is -1000 but in row 0 (-10000), RoomLF 0,
// HFReference 5000 and LFReference 250.
struct ReverbPreset
{
    float roomHF;
    float decayTime;
    float decayHFRatio;
    float reflections;
    float reverb;
    float reverbDelay;
    float diffusion;
    float density;
};
constexpr ReverbPreset kReverbPresets[27] = {
    {-10000, 1.0f, 1.0f, -2602, 200, 0.011f, 0, 0},
    {-100, 1.49f, 0.83f, -2602, 200, 0.011f, 100, 100},
    {-6000, 0.17f, 0.1f, -1204, 207, 0.002f, 100, 100},
    {-454, 0.4f, 0.83f, -1646, 53, 0.003f, 100, 100},
    {-1200, 1.49f, 0.54f, -370, 1030, 0.011f, 100, 60},
    {-6000, 0.5f, 0.1f, -1376, -1104, 0.004f, 100, 100},
    {-300, 2.31f, 0.64f, -711, 83, 0.017f, 100, 100},
    {-476, 4.32f, 0.59f, -789, -289, 0.03f, 100, 100},
    {-500, 3.92f, 0.7f, -1230, -2, 0.029f, 100, 100},
    {0, 2.91f, 1.3f, -602, -302, 0.022f, 100, 100},
    {-698, 7.24f, 0.33f, -1166, 16, 0.03f, 100, 100},
    {-1000, 10.05f, 0.23f, -602, 198, 0.03f, 100, 100},
    {-4000, 0.3f, 0.1f, -1831, -1630, 0.03f, 100, 100},
    {-300, 1.49f, 0.59f, -1219, 441, 0.011f, 100, 100},
    {-237, 2.7f, 0.79f, -1214, 395, 0.02f, 100, 100},
    {-270, 1.49f, 0.86f, -1204, -4, 0.011f, 100, 100},
    {-3300, 1.49f, 0.54f, -2560, -229, 0.088f, 79, 100},
    {-800, 1.49f, 0.67f, -2273, -1691, 0.011f, 50, 100},
    {-2500, 1.49f, 0.21f, -2780, -1434, 0.1f, 27, 100},
    {-1000, 1.49f, 0.83f, -10000, 500, 0.025f, 100, 100},
    {-2000, 1.49f, 0.5f, -2466, -1926, 0.1f, 21, 100},
    {0, 1.65f, 1.5f, -1363, -1153, 0.012f, 100, 100},
    {-1000, 2.81f, 0.14f, 429, 1023, 0.021f, 80, 60},
    {-4000, 1.49f, 0.1f, -449, 1700, 0.011f, 100, 100},
    {0, 8.39f, 1.39f, -115, 985, 0.03f, 100, 100},
    {-400, 17.23f, 0.56f, -1713, -613, 0.03f, 100, 100},
    {-151, 7.56f, 0.91f, -626, 774, 0.03f, 100, 100},
};
} // namespace

AudioReverbFilter::AudioReverbFilter(MemLabelIdentifier label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = FMOD_DSP_TYPE_SFXREVERB;
    ResetAudioFilterParameters(kReverbParameters, m_Values);
}

AudioReverbFilter::~AudioReverbFilter() = default;

void AudioReverbFilter::Reset()
{
    Super::Reset();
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
    if (m_ReverbPreset < 0 || m_ReverbPreset > 26)
        return;
    const ReverbPreset& row = kReverbPresets[m_ReverbPreset];
    m_Values[kRoom] = m_ReverbPreset == 0 ? -10000.0f : -1000.0f;
    m_Values[kRoomHF] = row.roomHF;
    m_Values[kRoomLF] = 0.0f;
    m_Values[kDecayTime] = row.decayTime;
    m_Values[kDecayHFRatio] = row.decayHFRatio;
    m_Values[kReflectionsLevel] = row.reflections;
    m_Values[kReverbLevel] = row.reverb;
    m_Values[kReverbDelay] = row.reverbDelay;
    m_Values[kHFReference] = 5000.0f;
    m_Values[kLFReference] = 250.0f;
    m_Values[kDiffusion] = row.diffusion;
    m_Values[kDensity] = row.density;
}

void AudioReverbFilter::Update()
{
    ApplyPreset();
    for (int index = 0; index < kParameterCount; ++index)
        SetDSPParameter(kReverbParameters[index].kitIndex, m_Values[index]);
}

void AudioReverbFilter::SetParameter(Parameter parameter, float value)
{
    m_Values[parameter] = value;
    Update();
}

void AudioReverbFilter::SetReverbPreset(int32_t preset)
{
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
