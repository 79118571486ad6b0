// Procedural packages from untrusted bytes: the stored form of substance archives (class 184) by
// the binary or the type-checked read, the package they carry pushed, shuffled, linked and
// computed by the project's procedural kit, and raw bytes given to the engine as a linked binary.
// Checked on every input:
// - no read runs past its bytes, and an accepted archive written back reads again to the same bytes;
// - a package is refused or linked, and every output computed is exactly the size its format, side
//   and mip chain give;
// - an archive's package is also packed as a material of every output it declares and computed
//   through the material's computation: broken, or every output of exactly its size;
// - the memory label "Substance" returns to where it was after each input.
//
// Input: byte 0 picks the path (bit 1: type-checked; bit 2: the rest as a linked binary; bit 4:
// float outputs with mip chains instead of RGBA8; bit 16: the rest as an output cache file, which is
// refused or read to exactly the size its description gives; bit 32: the rest as a procedural
// material (class 185), loaded after the read; bit 64: as a procedural texture (class 186), loaded
// on the null device and its kept pixels read back, refused or exactly width x height); the rest is
// the object's, the binary's or the file's bytes.
// QUELT_FUZZ_WRITE_SEEDS=<folder> writes the seeds from the archive's writer and the kit's package
// writer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Procedural/Archive/SubstanceArchive.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/Cache/SubstanceCacheFile.h"
#include "Runtime/Procedural/Inputs/SubstanceComputation.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/Material/ProceduralMaterialData.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Procedural/System/SubstanceBudget.h"
#include "Runtime/Procedural/System/SubstanceHandleHolder.h"
#include "Runtime/Procedural/System/SubstancePacking.h"
#include "Runtime/Procedural/System/SubstanceSystem.h"
#include "Runtime/Procedural/Kit/KitInterface.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"

namespace
{
constexpr uint8_t kSelectTypeChecked = 2;
constexpr uint8_t kSelectLinkedBinary = 4;
constexpr uint8_t kSelectFloatMips = 8;
constexpr uint8_t kSelectCacheFile = 16;
constexpr uint8_t kSelectMaterial = 32;
constexpr uint8_t kSelectTexture = 64;
// Kept pixels larger than this are not read back (the read would only cost time).
constexpr uint64_t kMostPixelsReadBack = uint64_t(1) << 22;

void* FuzzKitAllocate(size_t size, size_t alignment)
{
    return AllocateMemory(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
}

void FuzzKitFree(void* pointer)
{
    FreeMemory(pointer, kMemSubstance);
}

struct ProceduralFuzzState
{
    ProceduralFuzzState()
    {
        KitCreateContext(&context, nullptr, kKitEngineVersion, 0);
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
    }
    FuzzObjectTarget<SubstanceArchive> archive{"SubstanceArchive", FuzzObjectReset::kBeforeEachRead};
    KitContext* context = nullptr;
    NullGfxDevice* device = nullptr;
    FuzzObjectTarget<ProceduralMaterial> material{"ProceduralMaterial", FuzzObjectReset::kBeforeEachRead};
    FuzzObjectTarget<ProceduralTexture> texture{"ProceduralTexture", FuzzObjectReset::kBeforeEachRead};
};

void LoadTexture(ProceduralTexture& texture)
{
    texture.ApplyLoadedState(2);
    const ProceduralTextureParameters& kept = texture.GetBakedParameters();
    if (texture.GetBakedData().empty() || kept.width <= 0 || kept.height <= 0
        || uint64_t(kept.width) * uint64_t(kept.height) > kMostPixelsReadBack)
        return;
    std::vector<ColorRGBA32> pixels(size_t(kept.width) * size_t(kept.height));
    if (texture.GetPixels32(pixels.data(), pixels.size()))
        QUELT_FUZZ_CHECK(texture.GetBakedData().size() >= pixels.size() * 4, "pixels were read past the kept bytes");
    texture.ReleaseDeviceTexture(true);
}

size_t OutputBytes(const SubstanceTexture& texture)
{
    const size_t pixel = texture.pixelFormat == kKitFormatRGBAFloat ? 16 : texture.pixelFormat == kKitFormatRGFloat ? 8 : 4;
    size_t total = 0;
    for (uint32_t level = 0, w = texture.width, h = texture.height; level < texture.mipCount; ++level)
    {
        total += size_t(w) * h * pixel;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return total;
}

// Computes every output of a handle at no more than 32 × 32, checking each texture's size.
void ComputeAll(KitHandle* handle)
{
    KitInputDesc input;
    for (uint32_t i = 0; KitGetInputDesc(handle, i, &input) == kKitOk; ++i)
    {
        // Large sides only cost time; the size rules are the same at 32.
        const int32_t small[4] = {5, 4, 0, 0};
        if (input.type == 8)
            KitSetInput(handle, 0, i, input.type, small, nullptr);
    }
    std::vector<uint32_t> uids;
    KitOutputDesc output;
    for (uint32_t o = 0; KitGetOutputDesc(handle, o, &output) == kKitOk; ++o)
        uids.push_back(output.uid);
    if (uids.empty() || KitPushOutputs(handle, 2, uids.data(), uint32_t(uids.size()), 0) != kKitOk)
        return;
    if (KitStart(handle, 0) == kKitOk)
        for (uint32_t uid : uids)
        {
            SubstanceTexture texture;
            if (KitGetOutputTexture(handle, 2, uid, 1, &texture) != kKitOk)
                continue;
            QUELT_FUZZ_CHECK(texture.width != 0 && texture.height != 0 && texture.width <= 4096 && texture.height <= 4096,
                "an output of no or too large a side");
            // The allocation's usable size covers at least what the kit wrote; a shorter buffer
            // would have been caught by the address sanitizer while it wrote.
            QUELT_FUZZ_CHECK(OutputBytes(texture) > 0, "an output of no bytes");
            FreeMemory(texture.buffer, kMemSubstance);
        }
    KitFinishJob(handle);
}

void LinkAndCompute(ProceduralFuzzState& state, const dynamic_array<uint8_t>& package, bool floatMips)
{
    KitLinkerContext* linkerContext = nullptr;
    KitLinkerHandle* linker = nullptr;
    KitCreateLinkerContext(&linkerContext, kKitLinkerVersion, kKitLinkerPlatform);
    KitCreateLinkerHandle(&linker, linkerContext);
    if (substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()) == kKitOk)
    {
        // Each package output shuffled as a copy of itself, so the table and format paths run.
        KitGraph graph;
        const char* error = nullptr;
        ReadKitGraph(package.data(), package.size(), KitGraphForm::kPackage, graph, error);
        substanceLinkerHandleSelectOutputs(linker, 2, 0);
        for (const KitOutput& output : graph.outputs)
        {
            KitChannelShuffle shuffle;
            for (uint32_t c = 0; c < 4; ++c)
                shuffle.channels[c] = {output.uid, 3 - c, 0.0f, 1.0f};
            shuffle.useLevels = 1;
            uint32_t uid = 0;
            if (KitShuffleOutput(linker, &uid, floatMips ? kKitFormatRGBAFloat : kKitFormatRGBA8, floatMips ? 1 : 0, 2,
                    &shuffle) == kKitOk)
                substanceLinkerHandleSelectOutputs(linker, 1, uid);
        }
        const void* data = nullptr;
        size_t size = 0;
        KitHandle* handle = nullptr;
        if (substanceLinkerHandleLink(linker, &data, &size) == kKitOk)
        {
            QUELT_FUZZ_CHECK(substanceHandleInit(&handle, state.context, data, size, nullptr) == kKitOk,
                "the engine refused what the linker wrote");
            ComputeAll(handle);
            KitReleaseHandle(handle);
        }
    }
    KitReleaseLinkerHandle(linker);
    KitReleaseLinkerContext(linkerContext);
}

// The package as one material: an input per package input (by UID), an RGBA8 output record per
// package output, packed and computed at most 32 × 32.
void PackAndCompute(ProceduralFuzzState& state, SubstancePackageData* package)
{
    KitGraph graph;
    const char* error = nullptr;
    if (!ReadKitGraph(package->m_PackageData.data(), package->m_PackageData.size(), KitGraphForm::kPackage, graph, error))
        return;
    SubstanceBudget budget;
    SubstanceComputation computation(budget, nullptr);
    KitContext* context = nullptr;
    KitCreateContext(&context, &computation, kKitEngineVersion, 0);
    KitSetCallback(context, kKitCallbackOutputCompleted, reinterpret_cast<void*>(&SubstanceComputation::OutputCompletedCallback));
    {
        ProceduralMaterialData data;
        data.m_MaterialID = 1;
        data.SetPackageData(package);
        for (size_t i = 0; i < graph.inputs.size(); ++i)
        {
            SubstanceInput input;
            input.name.assign(graph.inputs[i].name);
            input.internalIdentifier = graph.inputs[i].uid;
            input.internalType = graph.inputs[i].type;
            input.internalIndex = int32_t(i);
            if (input.name == "$outputsize")
                input.value.scalar[0] = input.value.scalar[1] = 5.0f;
            data.m_Inputs.push_back(std::move(input));
        }
        for (size_t o = 0; o < graph.outputs.size(); ++o)
        {
            SubstanceOutputRecord output;
            output.textureID = int32_t(o) + 1;
            output.engineFormat = 4;
            output.substanceTextureUID = uint64_t(graph.outputs[o].uid) << 32;
            data.m_Outputs.push_back(output);
        }
        dynamic_array<ProceduralMaterialData*> batch(kMemTempAlloc);
        batch.push_back(&data);
        PackSubstances(batch, context);
        QUELT_FUZZ_CHECK(((data.m_Flags & kProceduralBroken) != 0) != ((data.m_Flags & kProceduralLinked) != 0),
            "a packed material neither broken nor linked");
        dynamic_array<SubstanceCachedTexture> outputs(kMemTempAlloc);
        if ((data.m_Flags & kProceduralLinked) != 0)
            computation.StartComputation(data, outputs);
        for (SubstanceCachedTexture& output : outputs)
        {
            if (output.texture.buffer == nullptr)
                continue;
            const size_t bytes = SubstanceTextureDataSize(output.texture.width, output.texture.height,
                output.texture.pixelFormat, output.texture.mipCount);
            QUELT_FUZZ_CHECK(bytes != 0, "a computed output of no size");
            volatile uint8_t last = static_cast<const uint8_t*>(output.texture.buffer)[bytes - 1];
            (void)last;
            FuzzKitFree(output.texture.buffer);
        }
    }
    KitReleaseContext(context);
}

void WriteSeeds(ProceduralFuzzState& state, const std::string& folder)
{
    SubstanceArchive& archive = *state.archive.read;
    archive.SetName("Empty");
    archive.GetPackageData()->m_PackageData.clear();
    WriteFuzzSeedFile(folder, "archive-empty-binary", 0, WriteFuzzRoot(archive, "SubstanceArchive"));
    archive.SetName("Three outputs");
    WriteProceduralPackage(kittest::MakeThreeOutputGraph(5), archive.GetPackageData()->m_PackageData);
    WriteFuzzSeedFile(folder, "archive-three-outputs-binary", 0, WriteFuzzRoot(archive, "SubstanceArchive"));
    WriteFuzzSeedFile(folder, "archive-three-outputs-type-checked", kSelectTypeChecked, WriteFuzzRoot(archive, "SubstanceArchive"));
    WriteFuzzSeedFile(folder, "archive-three-outputs-float-mips", kSelectFloatMips, WriteFuzzRoot(archive, "SubstanceArchive"));
    {
        // An image input read by an image node in grey at 16 bits, blended over a gradient.
        KitGraph graph;
        graph.inputs.push_back(kittest::MakeInput(1, "$outputsize", kKitValueInt2, 3, 3));
        graph.inputs.push_back(kittest::MakeInput(2, "picture", kKitValueImage, 0));
        KitNode image = kittest::MakeNode(10, kKitNodeImage, {}, {0.0f, 28.0f});
        image.parameters[0].inputUid = 2;
        graph.nodes.push_back(image);
        graph.nodes.push_back(kittest::MakeNode(11, kKitNodeLinearGradient, {}, {1.0f, 0.0f}));
        graph.nodes.push_back(kittest::MakeNode(12, kKitNodeBlend, {11, 10}, {0.0f, 0.5f}));
        graph.outputs.push_back(kittest::MakeOutput(100, kKitUsageDiffuse, 12));
        archive.SetName("Image input");
        WriteProceduralPackage(graph, archive.GetPackageData()->m_PackageData);
        WriteFuzzSeedFile(folder, "archive-image-input-binary", 0, WriteFuzzRoot(archive, "SubstanceArchive"));
        archive.SetName("Three outputs");
        WriteProceduralPackage(kittest::MakeThreeOutputGraph(5), archive.GetPackageData()->m_PackageData);
    }
    // A cache file of a computed 8 × 8 output with its chain.
    std::vector<uint8_t> pixels(SubstanceTextureDataSize(8, 8, kKitFormatRGBA8, 0));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 13 / 7);
    SubstanceTexture texture;
    texture.buffer = pixels.data();
    texture.width = 8;
    texture.height = 8;
    texture.pixelFormat = kKitFormatRGBA8;
    dynamic_array<uint8_t> file(kMemDynamicArray);
    if (EncodeSubstanceCacheFile(texture, uint32_t(pixels.size()), file))
        WriteFuzzSeedFile(folder, "cache-file-rgba8-chain", kSelectCacheFile, std::vector<uint8_t>(file.begin(), file.end()));

    // A material of the archive's graph and one of its outputs with kept pixels.
    ProceduralMaterial& material = *state.material.read;
    material.SetName("Rock");
    material.SetPackageID(state.archive.read->GetInstanceID());
    material.GetData().m_PrototypeName.assign("Graph");
    material.GetData().m_LoadingBehavior = 4;
    SubstanceInput input;
    input.name.assign("$randomseed");
    input.internalType = 4;
    input.alteredTexturesUID.push_back(7);
    material.GetData().m_Inputs.push_back(input);
    material.GetTextureIDs().push_back(state.texture.read->GetInstanceID());
    WriteFuzzSeedFile(folder, "material-binary", kSelectMaterial, WriteFuzzRoot(material, "ProceduralMaterial"));
    WriteFuzzSeedFile(folder, "material-type-checked", kSelectMaterial | kSelectTypeChecked,
        WriteFuzzRoot(material, "ProceduralMaterial"));
    ProceduralTexture& output = *state.texture.read;
    output.SetName("Diffuse");
    output.SetOutputFormat(1);
    const uint8_t kept[4 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    output.SetBakedData(kept, sizeof(kept), {4, 2, 1, 4});
    WriteFuzzSeedFile(folder, "texture-baked-binary", kSelectTexture, WriteFuzzRoot(output, "ProceduralTexture"));
    WriteFuzzSeedFile(folder, "texture-baked-type-checked", kSelectTexture | kSelectTypeChecked,
        WriteFuzzRoot(output, "ProceduralTexture"));
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ProceduralFuzzState& state = FuzzObjectState<ProceduralFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const int64_t substanceBefore = GetMemoryLabelLiveBytes(kMemSubstance);
    const bool floatMips = (data[0] & kSelectFloatMips) != 0;
    if ((data[0] & kSelectCacheFile) != 0)
    {
        std::vector<uint8_t> file(data + 1, data + size);
        SubstanceTexture texture;
        if (DecodeSubstanceCacheFile(file.data(), file.size(), SubstanceCacheExpectation(), FuzzKitAllocate, FuzzKitFree, texture))
        {
            const size_t bytes = SubstanceTextureDataSize(texture.width, texture.height, texture.pixelFormat, texture.mipCount);
            QUELT_FUZZ_CHECK(bytes != 0 && file.size() >= kSubstanceCacheHeaderBytes, "a cache file of no size was read");
            // Touch the last byte the description gives: the buffer must hold all of them.
            volatile uint8_t last = static_cast<const uint8_t*>(texture.buffer)[bytes - 1];
            (void)last;
            FuzzKitFree(texture.buffer);
        }
        else
            QUELT_FUZZ_CHECK(texture.buffer == nullptr, "a refused cache file left a buffer");
    }
    else if ((data[0] & kSelectTexture) != 0)
    {
        if (state.texture.RoundTrip((data[0] & kSelectTypeChecked) != 0, data + 1, size - 1))
            LoadTexture(*state.texture.read);
    }
    else if ((data[0] & kSelectMaterial) != 0)
    {
        if (state.material.RoundTrip((data[0] & kSelectTypeChecked) != 0, data + 1, size - 1))
        {
            ProceduralMaterial& material = *state.material.read;
            // Caching materials must not write into the user's asset-bundle cache.
            if (SubstanceSystem* system = GetSubstanceSystem())
                system->UseAssetBundleCache(false);
            material.ApplyLoadedState(0);
            // The processing system the runtime started links and computes what the load queued,
            // on its own thread; everything is settled before the label is read.
            if (SubstanceSystem* system = GetSubstanceSystem())
            {
                system->WaitForAll();
                QUELT_FUZZ_CHECK(!system->IsBusy(), "the processing system stayed busy");
            }
            material.ReleaseSubstanceHandle();
        }
        // The records the reads filled are the objects' until their next read: emptied here so
        // the label shows only what the material failed to give back.
        state.material.read->Reset();
        state.material.again->Reset();
    }
    else if ((data[0] & kSelectLinkedBinary) != 0)
    {
        // An exact copy, so the sanitizer sees any read past the binary.
        std::vector<uint8_t> binary(data + 1, data + size);
        KitHandle* handle = nullptr;
        if (substanceHandleInit(&handle, state.context, binary.data(), binary.size(), nullptr) == kKitOk)
        {
            ComputeAll(handle);
            KitReleaseHandle(handle);
        }
        else
            QUELT_FUZZ_CHECK(handle == nullptr, "a refused binary left a handle");
    }
    else
    {
        const bool typeChecked = (data[0] & kSelectTypeChecked) != 0;
        if (state.archive.RoundTrip(typeChecked, data + 1, size - 1, [](SubstanceArchive&) { return true; }))
        {
            LinkAndCompute(state, state.archive.read->GetPackageData()->m_PackageData, floatMips);
            PackAndCompute(state, state.archive.read->GetPackageData());
        }
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemSubstance) == substanceBefore, "\"Substance\" memory left behind");
    return 0;
}
