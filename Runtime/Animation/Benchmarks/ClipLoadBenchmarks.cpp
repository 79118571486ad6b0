// Loading a clip of about 100 MB of keys from its stored bytes in a file (read from the file,
// then the binary read into a new clip, which moves each key array as one block) against the
// same file read followed by a memcpy of its bytes; the engine run reports "x_copy", its
// processor time over the copy's into new memory ("x_copy_reused": into memory every pass
// reuses), and "allocations_per_key", the heap allocations of one load
// divided by the keys it read (the aim is 0: a load allocates per array, not per key).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/TransferReadCorruption.h"

namespace
{
// 48 float curves (16-byte keys) and 8 position curves (40-byte keys): 100.8 MB of keys.
constexpr uint32_t kFloatCurves = 48;
constexpr uint32_t kFloatKeys = 100000;
constexpr uint32_t kPositionCurves = 8;
constexpr uint32_t kPositionKeys = 75000;
constexpr uint64_t kKeyCount = uint64_t(kFloatCurves) * kFloatKeys + uint64_t(kPositionCurves) * kPositionKeys;

double LoadThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

AnimationClip* NewClip()
{
    return static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
}

/// The stored clip in a temporary file, removed when the program ends.
struct ClipFile
{
    std::string path;
    uint64_t size = 0;

    ClipFile()
    {
        AnimationClip& clip = *NewClip();
        clip.SetName("Large");
        clip.SetLegacy(true);
        for (uint32_t c = 0; c < kFloatCurves; ++c)
        {
            FloatCurve curve;
            curve.path = "Root/Node" + core::string(std::to_string(c).c_str());
            curve.attribute = "m_Weight";
            auto& keys = curve.curve.m_Curve;
            keys.resize_uninitialized(kFloatKeys);
            for (uint32_t k = 0; k < kFloatKeys; ++k)
                keys[k] = Keyframe<float>(float(k) / 30.0f, float(k % 97) * 0.01f, 0.5f, -0.5f);
            clip.GetFloatCurves().push_back(std::move(curve));
        }
        for (uint32_t c = 0; c < kPositionCurves; ++c)
        {
            Vector3Curve curve;
            curve.path = "Root/Bone" + core::string(std::to_string(c).c_str());
            auto& keys = curve.curve.m_Curve;
            keys.resize_uninitialized(kPositionKeys);
            for (uint32_t k = 0; k < kPositionKeys; ++k)
                keys[k] = Keyframe<Vector3f>(float(k) / 30.0f, Vector3f(float(k), 1.0f, 2.0f), Vector3f(0, 0, 0),
                    Vector3f(1, 1, 1));
            clip.GetPositionCurves().push_back(std::move(curve));
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryCacheWriter target(bytes);
            BinaryStreamWriteTransfer transfer;
            transfer.Init(0, -2, 0).Init(target);
            transfer.TransferRoot(clip, "AnimationClip");
            transfer.GetCache().Finish();
        }
        DestroyObjectInstance(&clip);
        char name[] = "/tmp/quelt-clip-load-XXXXXX";
        const int descriptor = mkstemp(name);
        if (descriptor < 0)
            return;
        path = name;
        size = bytes.size();
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        close(descriptor);
        if (written != ssize_t(bytes.size()))
            size = 0;
    }
    ~ClipFile()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

const ClipFile& GetClipFile()
{
    static const ClipFile s_File;
    return s_File;
}

bool ReadWholeFile(const ClipFile& file, dynamic_array<uint8_t>& into)
{
    into.resize_uninitialized(file.size);
    FILE* stream = std::fopen(file.path.c_str(), "rb");
    if (stream == nullptr)
        return false;
    const size_t read = std::fread(into.data(), 1, file.size, stream);
    std::fclose(stream);
    return read == file.size;
}

// The copy's time per pass into memory reused by every pass, and into memory allocated for the
// pass (as a load's arrays are: their first touch costs the page faults a load pays too).
double g_WarmCopyNanosecondsPerPass = 0;
double g_FreshCopyNanosecondsPerPass = 0;

void ClipFileReadAndCopy(benchmark::State& state, bool fresh)
{
    MessageHandlerTable& table = SetUpObjectModelForTest();
    table.Build();
    const ClipFile& file = GetClipFile();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    dynamic_array<uint8_t> reused(kMemTempAlloc);
    reused.resize_uninitialized(file.size);
    std::memset(reused.data(), 0, file.size);
    double total = 0;
    for (auto _ : state)
    {
        dynamic_array<uint8_t> pass(kMemTempAlloc);
        const double start = LoadThreadNanoseconds();
        if (!ReadWholeFile(file, bytes))
            state.SkipWithError("the clip file could not be read");
        uint8_t* target = reused.data();
        if (fresh)
        {
            pass.resize_uninitialized(file.size);
            target = pass.data();
        }
        std::memcpy(target, bytes.data(), file.size);
        benchmark::DoNotOptimize(target);
        total += LoadThreadNanoseconds() - start;
    }
    (fresh ? g_FreshCopyNanosecondsPerPass : g_WarmCopyNanosecondsPerPass) = total / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
    TearDownObjectModelForTest();
}

void BM_ClipFileReadAndCopyIntoReusedMemory(benchmark::State& state)
{
    ClipFileReadAndCopy(state, false);
}
BENCHMARK(BM_ClipFileReadAndCopyIntoReusedMemory)->Unit(benchmark::kMillisecond);

void BM_ClipFileReadAndCopyIntoNewMemory(benchmark::State& state)
{
    ClipFileReadAndCopy(state, true);
}
BENCHMARK(BM_ClipFileReadAndCopyIntoNewMemory)->Unit(benchmark::kMillisecond);

void BM_ClipFileLoad(benchmark::State& state)
{
    MessageHandlerTable& table = SetUpObjectModelForTest();
    table.Build();
    const ClipFile& file = GetClipFile();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    double total = 0;
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const double start = LoadThreadNanoseconds();
        if (!ReadWholeFile(file, bytes))
            state.SkipWithError("the clip file could not be read");
        const uint64_t allocationsBefore = GetThreadAllocationCount();
        AnimationClip& clip = *NewClip();
        {
            MemoryCacheReader source(bytes);
            BinaryStreamReadTransfer transfer;
            BlockCacheReader& reader = transfer.Init(0, kMemDefault);
            reader.Init(source, 0, bytes.size());
            transfer.TransferRoot(clip, "AnimationClip");
            if (TransferReadWasCorrupt(transfer))
                state.SkipWithError("the clip read found its bytes corrupt");
        }
        allocations = GetThreadAllocationCount() - allocationsBefore;
        total += LoadThreadNanoseconds() - start;
        if (clip.GetFloatCurves().size() != kFloatCurves ||
            clip.GetPositionCurves().size() != kPositionCurves ||
            clip.GetFloatCurves()[kFloatCurves - 1].curve.m_Curve.size() != kFloatKeys ||
            clip.GetFloatCurves()[3].curve.m_Curve[96].value != float(96 % 97) * 0.01f)
            state.SkipWithError("the loaded clip differs from the stored one");
        DestroyObjectInstance(&clip);
    }
    const double perPass = total / double(state.iterations());
    if (g_FreshCopyNanosecondsPerPass > 0)
        state.counters["x_copy"] = perPass / g_FreshCopyNanosecondsPerPass;
    if (g_WarmCopyNanosecondsPerPass > 0)
        state.counters["x_copy_reused"] = perPass / g_WarmCopyNanosecondsPerPass;
    state.counters["allocations_per_key"] = double(allocations) / double(kKeyCount);
    state.counters["allocations"] = double(allocations);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size));
    TearDownObjectModelForTest();
}
BENCHMARK(BM_ClipFileLoad)->Unit(benchmark::kMillisecond);
} // namespace
