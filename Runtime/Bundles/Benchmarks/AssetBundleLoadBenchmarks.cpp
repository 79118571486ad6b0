// Loading a text asset from a 64 MiB bundle of LZ4 chunks held in memory, as a script's load from
// memory does (the bytes go through the converter into an in-memory folder, the archive is opened
// there and mounted, the bundle object and then the asset are read, and the bundle is unloaded
// again), against reading the same node bytes through "archive:/" from a reader over the same
// bytes in memory, in two forms: in 1 MiB reads into one reused buffer (nothing kept), and into
// one new buffer of the node's size (the bytes kept, as a loaded asset keeps its text). All decode
// every block once; the load adds the copy into its folder and the objects. Before anything is
// timed, one load is checked: the asset's text is the one written. The goal is the load within
// 1.2 times the plain read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleLoadFromMemoryOperation.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/ArchiveHandlers/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileContents.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/MemoryFileEntry.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// The text asset's stored layout (class 49: "m_Name", "m_Script"); the real class lives in the
// scripting layer above this module.
class BundleBenchmarkTextAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(BundleBenchmarkTextAsset, NamedObject)

public:
    BundleBenchmarkTextAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    QUELT_DECLARE_OBJECT_TRANSFERS

    core::string m_Script{kMemString};
};

QUELT_IMPLEMENT_CATALOGUE_CLASS(BundleBenchmarkTextAsset, 49)

template<class TransferFunction>
void BundleBenchmarkTextAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script");
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(BundleBenchmarkTextAsset)

namespace
{
constexpr size_t kTextSize = size_t(64) << 20;
constexpr uint32_t kChunkSize = 128 << 10;
constexpr uint64_t kReadSize = uint64_t(1) << 20;
const char kNodeName[] = "CAB-benchmark";
const char kAssetKey[] = "assets/big.txt";

// Words drawn from a small vocabulary: text-like data that LZ4 shrinks to about a half.
std::string MakeText()
{
    static const char* const kWords[] = {"archive ", "node ", "block ", "reader ", "handler ", "stream ", "player ", "data ",
        "0x3f ", "level ", "shared ", "assets\n", "quelt ", "chunk ", "cache ", "file "};
    std::string text;
    text.reserve(kTextSize + 16);
    uint32_t state = 2463534242u;
    while (text.size() < kTextSize)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        text += kWords[state & 15];
        if ((state >> 8 & 7) == 0)
            text += std::to_string(state >> 12);
    }
    text.resize(kTextSize);
    return text;
}

struct BenchmarkBundle
{
    std::vector<uint8_t> archive;
    std::string text;
};

// The bundle: the bundle object at path ID 1 naming the text asset at path ID 2.
BenchmarkBundle WriteBundle()
{
    BenchmarkBundle result;
    result.text = MakeText();
    BundleBenchmarkTextAsset* asset =
        static_cast<BundleBenchmarkTextAsset*>(CreateObjectOfType(BundleBenchmarkTextAsset::GetClassTypeRecord()));
    asset->SetName("big");
    asset->m_Script.assign(result.text.data(), result.text.size());
    AssetBundle* bundle = static_cast<AssetBundle*>(CreateObjectOfType(AssetBundle::GetClassTypeRecord()));
    bundle->m_AssetBundleName.AssignText("benchmark", kMemString);
    AssetInfo info;
    info.asset = ObjectReference(asset->GetInstanceID());
    bundle->m_Container.emplace(core::string(kAssetKey), info);
    SerializedFileFixture fixture;
    fixture.MapReference(bundle->GetInstanceID(), 0, 1);
    fixture.MapReference(asset->GetInstanceID(), 0, 2);
    fixture.AddObject(*bundle, 1);
    fixture.AddObject(*asset, 2);
    DestroyObjectInstance(bundle);
    DestroyObjectInstance(asset);
    const std::vector<uint8_t> file = WriteSerializedFile(fixture);

    char name[] = "/tmp/quelt-bundle-benchmark-XXXXXX";
    const int descriptor = mkstemp(name);
    close(descriptor);
    ArchiveWriter writer;
    if (!writer.Create(name, false) || !writer.BeginChunkedBlock(kCompressionLz4, 1, kChunkSize) ||
        !writer.AddData(kNodeName, kArchiveNodeSerializedFile, file.data(), file.size()) || !writer.Finish(nullptr))
        std::abort();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!ReadBytesFromFile(bytes, core::string(name)))
        std::abort();
    unlink(name);
    result.archive.assign(bytes.begin(), bytes.end());
    return result;
}

const BenchmarkBundle& GetBenchmarkBundle()
{
    static const BenchmarkBundle s_Bundle = WriteBundle();
    return s_Bundle;
}

// One load from memory; the asset's text size, 0 when the load failed.
size_t LoadAssetFromMemory(const std::vector<uint8_t>& archive, std::string* text)
{
    AssetBundleLoadFromMemoryOperation* load = CreateAsyncOperation<AssetBundleLoadFromMemoryOperation>(kMemTempAlloc);
    load->RunSynchronously(archive.data(), archive.size());
    AssetBundle* bundle = load->GetAssetBundle();
    load->Release();
    if (bundle == nullptr)
        return 0;
    Object* asset = bundle->LoadAsset(kAssetKey, BundleBenchmarkTextAsset::GetClassTypeRecord());
    size_t size = 0;
    if (asset != nullptr)
    {
        const core::string& script = static_cast<BundleBenchmarkTextAsset*>(asset)->m_Script;
        size = script.size();
        if (text != nullptr)
            text->assign(script.c_str(), script.size());
    }
    UnloadAssetBundle(*bundle, true);
    return size;
}

void BM_LoadAssetFromMemoryBundle(benchmark::State& state)
{
    const BenchmarkBundle& bundle = GetBenchmarkBundle();
    for (auto _ : state)
    {
        const size_t size = LoadAssetFromMemory(bundle.archive, nullptr);
        if (size != kTextSize)
            state.SkipWithError("the load failed");
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextSize));
}

// state.range(0): 0 reads into one reused 1 MiB buffer, 1 into a new buffer of the node's size.
void BM_ReadNodeThroughArchiveFromMemory(benchmark::State& state)
{
    const BenchmarkBundle& bundle = GetBenchmarkBundle();
    const bool keep = state.range(0) != 0;
    std::vector<uint8_t> reused(kReadSize);
    const std::string nodePath = std::string("archive:/bench/") + kNodeName;
    for (auto _ : state)
    {
        FileEntry entry;
        CreateMemoryFileEntry(entry, kMemFile, kFileAccessRead, const_cast<uint8_t*>(bundle.archive.data()),
            bundle.archive.size(), false);
        ArchiveReader* reader = NewArchiveReader(kMemFile);
        if (reader->ReadHeader(entry, 0, false) != 0)
            std::abort();
        reader->GetMountPrefix() = "bench/";
        GetArchiveRedirectHandler()->MountArchive(reader);
        uint64_t total = 0;
        {
            FileAccessor file;
            if (!file.OpenPath(nodePath.c_str(), kFileAccessRead, 0))
                std::abort();
            uint8_t* kept = nullptr;
            if (keep)
                kept = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(file.Size())));
            uint64_t read = 0;
            while (file.Read(kReadSize, keep ? kept + total : reused.data(), read) && read != 0)
                total += read;
            file.Close();
            benchmark::DoNotOptimize(kept);
            std::free(kept);
        }
        GetArchiveRedirectHandler()->UnmountArchive(reader);
        reader->Release();
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTextSize));
}

class AssetBundleLoadRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        for (const char* peer : {"BM_ReadNodeThroughArchiveFromMemory/0", "BM_ReadNodeThroughArchiveFromMemory/1"})
            PrintRatio("BM_LoadAssetFromMemoryBundle", TimeByPrefix("BM_LoadAssetFromMemoryBundle"), peer,
                TimeByPrefix(std::string(peer) + "/"));
    }
};
} // namespace

BENCHMARK(BM_LoadAssetFromMemoryBundle)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadNodeThroughArchiveFromMemory)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    StoreCommandLine(argc, argv);
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeTypeIndices();
    CreateFileSystem();
    CreateAsyncReadManager();
    CreateStoredObjectManager();

    std::string text;
    if (LoadAssetFromMemory(GetBenchmarkBundle().archive, &text) != kTextSize || text != GetBenchmarkBundle().text)
    {
        std::fprintf(stderr, "the bundle's asset did not load with its text\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    AssetBundleLoadRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    DestroyStoredObjectManager();
    DestroyAsyncReadManager();
    DestroyFileSystem();
    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    return 0;
}
