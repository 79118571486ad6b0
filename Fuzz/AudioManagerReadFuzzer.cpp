// The audio manager's stored settings from untrusted bytes, then the kit started with them on the
// offline no-sound output and ten frame updates. Checked on every input:
// - a read is refused, or the settings it gives lie inside their ranges once checked (a float
//   that is not a number is left as it is);
// - the kit starts, or audio is off with the failure reported (a manager without a system);
// - the kit's and the audio labels are back where they were once the manager is gone.
//
// Input: byte 0 picks the read (bit 0: type-checked); the rest is the object's bytes.
// QUELT_FUZZ_WRITE_SEEDS=FOLDER writes the seeds (defaults and every clamp edge) and exits.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Fuzz/FuzzObjectTarget.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"

namespace
{
struct AudioFuzzState
{
    AudioFuzzState()
    {
        setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
        FillGlobalManagerTableTypes();
        layout = BuildFuzzClassLayout<AudioManager>("AudioManager");
    }
    TypeTree* layout = nullptr;
};

template<class T>
bool InRange(T value, T low, T high)
{
    return value >= low && value <= high;
}

bool InRangeOrNaN(float value, float low, float high)
{
    return std::isnan(value) || InRange(value, low, high);
}

void CheckSettings(const AudioManager& manager)
{
    QUELT_FUZZ_CHECK(InRangeOrNaN(manager.GetStoredVolume(), 0.0f, 1.0f), "a volume outside 0 to 1");
    QUELT_FUZZ_CHECK(InRangeOrNaN(manager.GetRolloffScale(), 0.0f, 10.0f), "a rolloff scale outside 0 to 10");
    QUELT_FUZZ_CHECK(InRangeOrNaN(manager.GetDopplerFactor(), 0.0f, 10.0f), "a Doppler factor outside 0 to 10");
    QUELT_FUZZ_CHECK(InRange(manager.GetDefaultSpeakerMode(), 1, 7), "a speaker mode outside 1 to 7");
    QUELT_FUZZ_CHECK(InRange(manager.GetSampleRate(), 0, 96000), "a sample rate outside 0 to 96000");
    QUELT_FUZZ_CHECK(InRange(manager.GetDSPBufferSize(), 0, 8192), "a buffer size outside 0 to 8192");
    QUELT_FUZZ_CHECK(InRange(manager.GetVirtualVoiceCount(), 1, 4095), "virtual voices outside 1 to 4095");
    QUELT_FUZZ_CHECK(InRange(manager.GetRealVoiceCount(), 1, 255), "real voices outside 1 to 255");
}

void WriteAudioManagerSeeds(const char* folder)
{
    AudioManager* manager = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
    manager->Reset();
    WriteFuzzSeedFile(folder, "defaults-binary", 0, WriteFuzzRoot(*manager, "AudioManager"));
    WriteFuzzSeedFile(folder, "defaults-type-checked", 1, WriteFuzzRoot(*manager, "AudioManager"));
    struct Edge
    {
        const char* name;
        float volume;
        int32_t speakerMode, sampleRate, bufferSize, virtualVoices, realVoices;
    };
    const Edge edges[] = {
        {"low-edges", 0.0f, 0, -1, -1, 0, 0},
        {"high-edges", 1.0f, 9, 192000, 9000, 5000, 256},
        {"kept-edges", 0.5f, 7, 96000, 8192, 4095, 255},
        {"rate-48000", 1.0f, 2, 48000, 1024, 512, 32},
    };
    for (const Edge& edge : edges)
    {
        manager->SetStoredSettings(edge.volume, edge.speakerMode, edge.sampleRate, edge.bufferSize,
            edge.virtualVoices, edge.realVoices);
        WriteFuzzSeedFile(folder, edge.name, 1, WriteFuzzRoot(*manager, "AudioManager"));
    }
    manager->Reset();
    manager->SetDisableAudio(true);
    WriteFuzzSeedFile(folder, "disabled", 0, WriteFuzzRoot(*manager, "AudioManager"));
    DestroyObjectInstance(manager);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioFuzzState& state = FuzzObjectState<AudioFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteAudioManagerSeeds(folder);
        std::exit(0);
    }
    if (size == 0)
        return 0;
    const int64_t kitBytes = GetMemoryLabelLiveBytes(kMemFMOD);
    const int64_t audioBytes = GetMemoryLabelLiveBytes(kMemAudio);
    AudioManager* manager = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(manager != nullptr, "a manager to read into could not be made");
    manager->Reset();
    const bool typeChecked = (data[0] & 1) != 0;
    const bool accepted = typeChecked
        ? ReadTypeCheckedFuzzRoot(*state.layout, *manager, "AudioManager", data + 1, size - 1, 0)
        : ReadFuzzRoot(*manager, "AudioManager", data + 1, size - 1);
    if (accepted)
    {
        manager->CheckConsistency();
        CheckSettings(*manager);
        const bool disabled = manager->IsAudioDisabled();
        SetGlobalManagerByIndex(kGlobalManagerAudioManager, manager);
        manager->ApplyLoadedState(0);
        QUELT_FUZZ_CHECK(disabled || manager->GetFMODSystem() != nullptr || manager->GetLastFMODErrorResult() != 0,
            "the kit neither started nor reported why");
        for (int update = 0; update < 10; ++update)
            manager->Update();
    }
    DestroyObjectInstance(manager);
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemFMOD) == kitBytes, "kit memory left after the manager went");
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAudio) == audioBytes, "audio memory left after the manager went");
    return 0;
}
