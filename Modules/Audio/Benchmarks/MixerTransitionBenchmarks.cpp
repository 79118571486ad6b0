// A snapshot transition of a 64-group mixer with 256 parameters, one update per frame, sending
// only the values that changed since the last frame, against the same update writing every value
// each frame. Both report the kit calls per frame ("kit calls") and the heap allocations per frame
// after warm-up ("allocations"); the first should make at least 4x fewer calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "Modules/Audio/Kit/System.h"
#include "Modules/Audio/Public/mixer/AudioMixerBlobAllocator.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerRuntime.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr uint32_t kTransitionGroups = 64;
// Volume and pitch of every group, the wet level of one mixing unit per group, and 64 values
// no effect reads (a mixer keeps values for effects it could not make).
constexpr uint32_t kTransitionParameters = 256;
// Of which the second snapshot moves the volumes of the first 32 groups.
constexpr uint32_t kMovingGroups = 32;

template<typename T>
T* Block(BlobAllocator& allocator, OffsetPtr<T>& pointer, uint32_t count)
{
    T* elements = static_cast<T*>(allocator.Allocate(count * sizeof(T), alignof(T) > 8 ? alignof(T) : 8));
    for (uint32_t i = 0; i < count; ++i)
        new (&elements[i]) T();
    pointer.Set(elements);
    return elements;
}

// Master and 63 children, each with a mixing unit whose wet level is a parameter; two snapshots,
// the second lowering half the groups by 12 dB.
void BuildTransitionMixer(AudioMixerConstant& c, BlobAllocator& allocator)
{
    c.groupCount = kTransitionGroups;
    AudioMixerGroupConstant* groups = Block(allocator, c.groups, kTransitionGroups);
    GUID* groupGUIDs = Block(allocator, c.groupGUIDs, kTransitionGroups);
    c.effectCount = kTransitionGroups;
    AudioMixerEffectConstant* effects = Block(allocator, c.effects, kTransitionGroups);
    GUID* effectGUIDs = Block(allocator, c.effectGUIDs, kTransitionGroups);
    std::string names;
    for (uint32_t g = 0; g < kTransitionGroups; ++g)
    {
        groups[g].parentConstantIndex = g == 0 ? -1 : 0;
        groups[g].volumeIndex = g;
        groups[g].pitchIndex = kTransitionGroups + g;
        groupGUIDs[g].data[0] = g + 1;
        effects[g].type = kAudioMixerEffectMixerUnit;
        effects[g].groupConstantIndex = g;
        effects[g].wetMixLevelIndex = 2 * kTransitionGroups + g;
        effectGUIDs[g].data[0] = 1000 + g;
        names += "Group" + std::to_string(g);
        names.push_back('\0');
    }
    c.snapshotCount = 2;
    AudioMixerSnapshotConstant* snapshots = Block(allocator, c.snapshots, 2);
    Block(allocator, c.snapshotGUIDs, 2);
    for (uint32_t s = 0; s < 2; ++s)
    {
        float* values = Block(allocator, snapshots[s].values, kTransitionParameters);
        snapshots[s].valueCount = kTransitionParameters;
        for (uint32_t p = 0; p < kTransitionParameters; ++p)
            values[p] = p >= kTransitionGroups && p < 2 * kTransitionGroups ? 1.0f : 0.0f;
        if (s == 1)
            for (uint32_t g = 0; g < kMovingGroups; ++g)
                values[g] = -12.0f;
    }
    c.groupNameBufferSize = static_cast<uint32_t>(names.size());
    memcpy(Block(allocator, c.groupNameBuffer, c.groupNameBufferSize), names.data(), names.size());
    const char snapshotNames[] = "A\0B";
    c.snapshotNameBufferSize = sizeof(snapshotNames);
    memcpy(Block(allocator, c.snapshotNameBuffer, c.snapshotNameBufferSize), snapshotNames, sizeof(snapshotNames));
}

struct TransitionBench
{
    AudioMixerBlobAllocator blobs;
    AudioMixerConstant constant;
    FMOD::System* system = nullptr;
    AudioMixerMemory* memory = nullptr;

    TransitionBench()
    {
        setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
        BuildTransitionMixer(constant, blobs);
        if (!ValidateAudioMixerConstant(constant) || FMOD::System_Create(&system) != FMOD_OK ||
            system->init(8, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
            return;
        memory = CreateAudioMixerMemory(constant, *system, blobs, 0, false);
    }
    ~TransitionBench()
    {
        if (system != nullptr)
        {
            DestroyAudioMixerMemory(memory, *system, blobs);
            system->release();
        }
        ReleaseAudioMixerConstantArrays(constant, blobs);
    }
};

// Back and forth between the snapshots over 60 frames each, one update per frame.
void RunTransition(benchmark::State& state, bool writeEveryValue)
{
    TransitionBench bench;
    if (bench.memory == nullptr)
    {
        state.SkipWithError("the mixer's run time could not be made");
        return;
    }
    AudioMixerMemory& memory = *bench.memory;
    const float frame = 1.0f / 60.0f;
    for (int warm = 0; warm < 120; ++warm)
        UpdateAudioMixerMemory(bench.constant, memory, *bench.system, frame, 0.0f);
    const uint64_t calls = memory.parameterKitCalls;
    const uint64_t allocations = GetThreadAllocationCount();
    uint64_t frames = 0;
    for (auto _ : state)
    {
        if (frames % 60 == 0)
            TransitionToSnapshot(memory, (frames / 60) % 2 == 0 ? 1 : 0, 1.0f);
        // Forgetting what the kit holds makes every value count as changed.
        if (writeEveryValue)
            for (uint64_t p = 0; p < memory.numParameters; ++p)
                memory.appliedValues[p] = std::numeric_limits<float>::quiet_NaN();
        UpdateAudioMixerMemory(bench.constant, memory, *bench.system, frame, 0.0f);
        ++frames;
    }
    // Read before the first counter is stored: the counter table's first entry is an allocation.
    const uint64_t frameAllocations = GetThreadAllocationCount() - allocations;
    state.counters["kit calls"] = static_cast<double>(memory.parameterKitCalls - calls) / static_cast<double>(frames);
    state.counters["allocations"] = static_cast<double>(frameAllocations) / static_cast<double>(frames);
}

void BM_MixerTransitionChangedOnly(benchmark::State& state)
{
    RunTransition(state, false);
}

void BM_MixerTransitionEveryValue(benchmark::State& state)
{
    RunTransition(state, true);
}
} // namespace

BENCHMARK(BM_MixerTransitionChangedOnly)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MixerTransitionEveryValue)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
