// The kit's block mix of 64, 256 and 1024 channel groups (each with a playing channel) under a
// pass-through master unit, against a bare loop doing the same multiply-adds on buffers of the
// same sizes; one System::update of the offline output against the raw block mix it runs; the
// audio manager's update without sources against an empty frame. Each run also counts the heap
// allocations made per block or update after warm-up (its "allocations" counter).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Modules/Audio/Kit/Channel.h"
#include "Modules/Audio/Kit/ChannelGroup.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/Sound.h"
#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
// Frames per channel in one block. MixBlock is given a bare pointer and no size, so the buffers
// sized from these two constants, 1024 * 2 = 2048 floats, must not be smaller than the block the
// kit mixes.
constexpr unsigned int kBlock = 1024;
constexpr int kChannels = 2;

// `length` counts frames, not bytes or floats: a stereo block of 1024 frames copies 1024 * 2 * 4 =
// 8192 bytes. The unnamed last argument, the output channel count, is ignored, so the copy holds
// only while output and input have the same channel count.
FMOD_RESULT PassThroughRead(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int channels, int)
{
    memcpy(out, in, static_cast<size_t>(length) * static_cast<size_t>(channels) * sizeof(float));
    return FMOD_OK;
}

// Here `length` is in bytes, unlike in PassThroughRead: 8192 bytes give 2048 samples. The level
// matches the 0.5 that fills `source` in BM_BareBlockMix.
FMOD_RESULT HalfLevelRead(FMOD::Sound*, void* data, unsigned int length)
{
    float* samples = static_cast<float*>(data);
    for (unsigned int index = 0; index < length / sizeof(float); ++index)
        samples[index] = 0.5f;
    return FMOD_OK;
}

// A system on the offline no-sound output with `groups` groups under the master, each playing a
// looping stereo sample at half volume.
struct KitScene
{
    // Owned by the scene: made in the constructor, released in the destructor.
    FMOD::System* system = nullptr;
    std::vector<FMOD::Sound*> sounds;

    explicit KitScene(int groups)
    {
        // Has to be set before the system is created and started, and is removed again at the end
        // of the constructor. The last argument replaces a value already in the environment, so an
        // output chosen outside does not reach the benchmark.
        setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
        FMOD::System_Create(&system);
        // The first argument is the channel limit. One channel per group is exactly what the loop
        // below plays; a second sound per group would need a higher limit.
        system->init(groups, FMOD_INIT_NORMAL, nullptr);
        FMOD::ChannelGroup* master = nullptr;
        system->getMasterChannelGroup(&master);
        // Zeroed first, so every callback but `read` stays null.
        FMOD_DSP_DESCRIPTION pass{};
        pass.read = &PassThroughRead;
        FMOD::DSP* head = nullptr;
        system->createDSP(&pass, &head);
        master->addDSP(head, nullptr);
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        // In bytes: 1024 * 2 * 4 = 8192, or 1024 frames, about 21 ms at 48000 Hz. The sound is
        // that short, so it must loop to keep its channels playing for however many blocks the
        // benchmark runs.
        info.length = kBlock * kChannels * sizeof(float);
        info.numchannels = kChannels;
        info.defaultfrequency = 48000;
        info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        info.pcmreadcallback = &HalfLevelRead;
        FMOD::Sound* sound = nullptr;
        // FMOD_OPENUSER takes format and length from `info` instead of from a file, and
        // FMOD_CREATESAMPLE keeps the sound in memory rather than streaming it. All groups play
        // this one sound, each on its own channel.
        system->createSound("half", FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL, &info, &sound);
        for (int index = 0; index < groups; ++index)
        {
            FMOD::ChannelGroup* group = nullptr;
            system->createChannelGroup("group", &group);
            master->addGroup(group);
            // The counterpart of the bare loop's multiply by 0.5: each group adds 0.5 * 0.5 = 0.25
            // to the master, so 64 groups sum to 16.
            group->setVolume(0.5f);
            FMOD::Channel* channel = nullptr;
            // Started paused, so the channel is moved into its group before it can be heard;
            // unpausing comes last.
            system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel);
            channel->setChannelGroup(group);
            channel->setPaused(false);
        }
        unsetenv("QUELT_AUDIO_KIT_OUTPUT");
    }
    ~KitScene() { system->release(); }
};

void BM_KitBlockMix(benchmark::State& state)
{
    KitScene scene(static_cast<int>(state.range(0)));
    std::vector<float> block(kBlock * kChannels);
    // A warm-up block outside the timed loop, so that buffers made on first use are not counted as
    // per-block allocations.
    scene.system->MixBlock(block.data());
    // Read after the scene, the output buffer and the warm-up, so none of their allocations enter
    // the difference.
    const uint64_t before = GetThreadAllocationCount();
    int64_t blocks = 0;
    for (auto _ : state)
    {
        scene.system->MixBlock(block.data());
        benchmark::DoNotOptimize(block.data());
        ++blocks;
    }
    // An average over the run: one allocation in every block gives 1, a single one in 1000 blocks
    // gives 0.001.
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(blocks);
}

// The same work by hand: each group's channel fills its buffer, the group scales it into its
// fader buffer, the master sums the faders, the head copies the sum out.
void BM_BareBlockMix(benchmark::State& state)
{
    const size_t groups = static_cast<size_t>(state.range(0));
    const size_t floats = kBlock * kChannels;
    std::vector<float> source(floats, 0.5f);
    // Every group has its own two buffers of 8 KiB, as separate vectors: 1 MiB in all for 64
    // groups, 16 MiB for 1024. The larger runs therefore measure memory traffic as well as
    // arithmetic.
    std::vector<std::vector<float>> channel(groups, std::vector<float>(floats));
    std::vector<std::vector<float>> fader(groups, std::vector<float>(floats));
    std::vector<float> master(floats);
    std::vector<float> out(floats);
    for (auto _ : state)
    {
        for (size_t group = 0; group < groups; ++group)
        {
            memcpy(channel[group].data(), source.data(), floats * sizeof(float));
            for (size_t index = 0; index < floats; ++index)
                fader[group][index] = channel[group][index] * 0.5f;
        }
        // The sum below accumulates with +=, so without this clear each iteration would add to the
        // last one's result.
        memset(master.data(), 0, floats * sizeof(float));
        for (size_t group = 0; group < groups; ++group)
        {
            for (size_t index = 0; index < floats; ++index)
                master[index] += fader[group][index];
        }
        memcpy(out.data(), master.data(), floats * sizeof(float));
        // Makes the copied sum count as used; otherwise the compiler could drop the whole mix.
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_KitOfflineUpdate(benchmark::State& state)
{
    // The group count must stay equal to the one in BM_KitRawBlockMix64, since the reporter sets
    // the two times against each other.
    KitScene scene(64);
    scene.system->update();
    const uint64_t before = GetThreadAllocationCount();
    int64_t updates = 0;
    for (auto _ : state)
    {
        scene.system->update();
        ++updates;
    }
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(updates);
}

// Only its time is used, so it has no warm-up call or allocation counter.
void BM_KitRawBlockMix64(benchmark::State& state)
{
    KitScene scene(64);
    std::vector<float> block(kBlock * kChannels);
    for (auto _ : state)
    {
        scene.system->MixBlock(block.data());
        benchmark::DoNotOptimize(block.data());
    }
}

void BM_AudioManagerUpdate(benchmark::State& state)
{
    setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
    AudioManager* manager = static_cast<AudioManager*>(CreateObjectOfType(AudioManager::GetClassTypeRecord()));
    if (manager == nullptr)
    {
        state.SkipWithError("the audio manager class is not registered");
        return;
    }
    manager->Reset();
    // Registered before its state is applied and before the first update, so a lookup by index
    // during either finds this manager.
    SetGlobalManagerByIndex(kGlobalManagerAudioManager, manager);
    manager->ApplyLoadedState(0);
    manager->Update();
    const uint64_t before = GetThreadAllocationCount();
    int64_t updates = 0;
    for (auto _ : state)
    {
        manager->Update();
        ++updates;
    }
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(updates);
    DestroyObjectInstance(manager);
    unsetenv("QUELT_AUDIO_KIT_OUTPUT");
}

// The frame the manager's update is measured against: a call that does nothing.
void BM_EmptyFrame(benchmark::State& state)
{
    // The clobber keeps the loop from being optimised away. Its time is close to zero, so a large
    // ratio against it does not by itself mean a slow update.
    for (auto _ : state)
        benchmark::ClobberMemory();
}

class AudioRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        // These must match the Arg values of both block mix benchmarks. Times are looked up by
        // name prefix, and none of 64, 256 and 1024 begins another; adding 640 would make the
        // prefix for 64 match two sizes.
        for (const char* groups : {"64", "256", "1024"})
            PrintRatio(std::string("BM_KitBlockMix/") + groups, TimeByPrefix(std::string("BM_KitBlockMix/") + groups),
                std::string("BM_BareBlockMix/") + groups, TimeByPrefix(std::string("BM_BareBlockMix/") + groups));
        PrintRatio("BM_KitOfflineUpdate", TimeByPrefix("BM_KitOfflineUpdate"), "BM_KitRawBlockMix64",
            TimeByPrefix("BM_KitRawBlockMix64"));
        PrintRatio("BM_AudioManagerUpdate", TimeByPrefix("BM_AudioManagerUpdate"), "BM_EmptyFrame",
            TimeByPrefix("BM_EmptyFrame"));
        PrintRatio("BM_KitOggDecodeSample", TimeByPrefix("BM_KitOggDecodeSample"), "BM_VorbisfileDecode",
            TimeByPrefix("BM_VorbisfileDecode"));
        PrintRatio("BM_KitOggDecodeStream", TimeByPrefix("BM_KitOggDecodeStream"), "BM_VorbisfileDecode",
            TimeByPrefix("BM_VorbisfileDecode"));
        PrintRatio("BM_KitResampleLinear", TimeByPrefix("BM_KitResampleLinear"), "BM_LibsamplerateLinear",
            TimeByPrefix("BM_LibsamplerateLinear"));
        // The same linear resampler again, now against a sinc converter, which does more work per
        // sample than linear interpolation.
        PrintRatio("BM_KitResampleLinear", TimeByPrefix("BM_KitResampleLinear"), "BM_LibsamplerateSincFastest",
            TimeByPrefix("BM_LibsamplerateSincFastest"));
        PrintRatio("BM_SoundManagerGetHandle", TimeByPrefix("BM_SoundManagerGetHandle"), "BM_HashLookupOfTheSameKey",
            TimeByPrefix("BM_HashLookupOfTheSameKey"));
        PrintRatio("BM_KitLowPassBlock", TimeByPrefix("BM_KitLowPassBlock"), "BM_BareBiquadBlock",
            TimeByPrefix("BM_BareBiquadBlock"));
        PrintRatio("BM_SampleRingWriteRead", TimeByPrefix("BM_SampleRingWriteRead"), "BM_MemcpyWriteRead",
            TimeByPrefix("BM_MemcpyWriteRead"));
        PrintRatio("BM_AudioSourceUpdate", TimeByPrefix("BM_AudioSourceUpdate"), "BM_FlatSourceMath",
            TimeByPrefix("BM_FlatSourceMath"));
        // Each block's attach and detach is part of the filter's time; BM_MixerThreadAttach shows it alone.
        PrintRatio("BM_ScriptFilterBlock", TimeByPrefix("BM_ScriptFilterBlock"), "BM_BareRuntimeFilterCall",
            TimeByPrefix("BM_BareRuntimeFilterCall"));
        // Uses the same baseline as the filter pair above, so the two ratios can be compared
        // directly to see how much of the filter's time is attaching.
        PrintRatio("BM_MixerThreadAttach", TimeByPrefix("BM_MixerThreadAttach"), "BM_BareRuntimeFilterCall",
            TimeByPrefix("BM_BareRuntimeFilterCall"));
        PrintRatio("BM_SoundManagerUpdateWithOpeningSounds", TimeByPrefix("BM_SoundManagerUpdateWithOpeningSounds"),
            "BM_BareOpenStatePolls", TimeByPrefix("BM_BareOpenStatePolls"));
        // Builds both names from one word: "Fader" gives BM_MixerFaderBlock and BM_BareFaderBlock.
        for (const char* unit : {"Fader", "SendReceive", "Duck"})
            PrintRatio(std::string("BM_Mixer") + unit + "Block", TimeByPrefix(std::string("BM_Mixer") + unit + "Block"),
                std::string("BM_Bare") + unit + "Block", TimeByPrefix(std::string("BM_Bare") + unit + "Block"));
        PrintRatio("BM_FastExp2", TimeByPrefix("BM_FastExp2"), "BM_Exp2f", TimeByPrefix("BM_Exp2f"));
        PrintRatio("BM_MixerTransitionChangedOnly", TimeByPrefix("BM_MixerTransitionChangedOnly"),
            "BM_MixerTransitionEveryValue", TimeByPrefix("BM_MixerTransitionEveryValue"));
        PrintRatio("BM_AudioPlayableFrameWalk", TimeByPrefix("BM_AudioPlayableFrameWalk"), "BM_FlatWeightWalk",
            TimeByPrefix("BM_FlatWeightWalk"));
        PrintRatio("BM_AudioPlayableFrameWalk", TimeByPrefix("BM_AudioPlayableFrameWalk"), "BM_ArrayHookWalk",
            TimeByPrefix("BM_ArrayHookWalk"));
        PrintRatio("BM_AudioPlayableHooklessWalk", TimeByPrefix("BM_AudioPlayableHooklessWalk"),
            "BM_FlatWeightWalk", TimeByPrefix("BM_FlatWeightWalk"));
        PrintRatio("BM_AudioPlayableRebuiltWalk", TimeByPrefix("BM_AudioPlayableRebuiltWalk"), "BM_FlatWeightWalk",
            TimeByPrefix("BM_FlatWeightWalk"));
        PrintRatio("BM_VideoTextureYUV420Convert", TimeByPrefix("BM_VideoTextureYUV420Convert"), "BM_LibyuvI420ToABGR",
            TimeByPrefix("BM_LibyuvI420ToABGR"));
    }
};
} // namespace

// Five repetitions with only the aggregates, such as mean and median, reported instead of each
// run.
BENCHMARK(BM_KitBlockMix)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareBlockMix)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KitOfflineUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KitRawBlockMix64)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AudioManagerUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Written out instead of using the library's stock main, because the engine must be started first
// and the ratios need their own reporter.
int main(int argc, char** argv)
{
    // Comes first, so that the allocators exist before the steps below use them.
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    // Follows RegisterAllClasses, so that the indices cover every registered class.
    // BM_AudioManagerUpdate creates its manager from a type record and depends on this having run.
    GetTypeRegistry()->InitializeTypeIndices();
    FillGlobalManagerTableTypes();
    // Takes the benchmark library's own flags out of argv, such as a name filter, and must precede
    // the run for them to apply.
    benchmark::Initialize(&argc, argv);
    AudioRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
