// The processing system with its thread on the recording device: materials of a package written
// by the project's writer are linked and computed by the project's kit, their outputs integrated
// at most 40 materials a frame, the device fence waited on the thread that may wait on it, and
// every refusal logged with the material keeping its placeholder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Bundles/Cache.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Loading/ProceduralMaterialServices.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Procedural/Archive/SubstanceArchive.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitReferenceEvaluation.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/System/SubstanceSystem.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/ScratchFolderRemoval.h"

namespace
{
// Two to the power of the 5 given as size to m_Graph below and to "$outputsize" in
// ImageInputGraph, so the three values have to change together. GeneratedUploads also tells
// generated outputs from placeholders by this width.
constexpr uint32_t kSystemSide = 32;
// Goes both into m_Graph and into the reference evaluation. With different seeds on the two sides
// the pixel comparison would have no common ground.
constexpr uint32_t kSystemSeed = 7;

// Atomic because the kit may be started on the processing thread while a test reads the count.
// SetUp puts it back to zero, so a case sees its own starts only.
std::atomic<int> g_SystemKitStarts{0};
int32_t SystemCountedStart(KitHandle* handle, uint32_t flags)
{
    g_SystemKitStarts.fetch_add(1);
    return KitStart(handle, flags);
}
// Stands in for the start of the budget and leaves the handle untouched. The test that installs it
// expects this return value in the log as code 3.
int32_t SystemFailingStart(KitHandle*, uint32_t)
{
    return kKitErrorOutOfMemory;
}
// Charges the cache's buffers to the same label as the system's memory, so a buffer left over
// shows in TearDown's live byte comparison. Running out of memory gives null, and SystemCacheFree
// has to name the same label.
void* SystemCacheAllocate(size_t size, size_t alignment)
{
    return AllocateMemory(size, alignment, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory);
}
void SystemCacheFree(void* pointer)
{
    FreeMemory(pointer, kMemSubstance);
}

/// Records the fences and the thread each wait ran on.
class FenceRecordingDevice : public TextureRecordingDevice
{
public:
    // Increments before returning, so the first fence is 1 and `inserted` equals both the number
    // of fences and the latest one.
    uint32_t InsertCPUFence() override { return ++inserted; }
    void WaitOnCPUFence(uint32_t fence) override
    {
        // The two vectors grow in step, so index i of both describes the same wait. They have no
        // lock of their own and a wait may come from the processing thread, so the tests read them
        // after FramesUntilIdle.
        waited.push_back(fence);
        waitedOnMainThread.push_back(CurrentThread::IsMainThread());
    }
    uint32_t inserted = 0;
    std::vector<uint32_t> waited;
    std::vector<bool> waitedOnMainThread;
};

// Every case here runs the system's processing thread, so every suite is one the race detector
// runs.
class SubstanceSystemProcessingConcurrency : public TextureTestBase
{
protected:
    void SetUp() override
    {
        TextureTestBase::SetUp();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Fences.SetCaps(caps);
        // One device serves as the recording and the executing one, which is the direct,
        // unthreaded arrangement. The test for a threaded device replaces the executing one alone.
        SetGfxDevice(&m_Fences);
        SetExecutingGfxDevice(&m_Fences);
        // Taken before the system exists, so the system's own allocations are part of what has to
        // be gone again when TearDown compares.
        m_SubstanceBefore = GetMemoryLabelLiveBytes(kMemSubstance);
        g_SystemKitStarts = 0;
        m_System = new SubstanceSystem();
        // The budget belongs to this one system, so the counting start is set on each new
        // instance, and before any material can queue work on it.
        m_System->GetBudget().m_Start = &SystemCountedStart;
        m_System->Install();
    }
    void TearDown() override
    {
        // The order matters: pending work is drained while its materials still exist, the base
        // then cleans up while the system is still there to be told, and the byte count is
        // compared once the system itself is gone.
        m_System->WaitForAll();
        TextureTestBase::TearDown();
        delete m_System;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemSubstance), m_SubstanceBefore);
    }

    SubstanceArchive* MakeArchive(const KitGraph& graph)
    {
        // Each call makes an archive of its own, listed in m_Objects for the fixture's clean-up.
        // Materials refer to it by instance ID, so one archive can serve many of them, and a test
        // that damages the package has to do so before it makes the material.
        SubstanceArchive* archive = static_cast<SubstanceArchive*>(CreateObjectOfType(SubstanceArchive::GetClassTypeRecord()));
        archive->SetName("Archive");
        m_Objects.push_back(archive);
        WriteProceduralPackage(graph, archive->GetPackageData()->m_PackageData);
        return archive;
    }
    /// A material of the graph as loading leaves it, one RAW RGBA output texture per graph output;
    /// ApplyLoadedState queues it.
    ProceduralMaterial* MakeMaterial(SubstanceArchive* archive, const KitGraph& graph, bool readable, uint32_t flags = 0,
        int32_t behaviour = 1, int32_t imageTexture = 0)
    {
        ProceduralMaterial* material =
            static_cast<ProceduralMaterial*>(CreateObjectOfType(ProceduralMaterial::GetClassTypeRecord()));
        material->SetName("Mat");
        m_Objects.push_back(material);
        material->SetPackageID(archive->GetInstanceID());
        for (const KitOutput& output : graph.outputs)
        {
            ProceduralTexture* texture = MakeTexture<ProceduralTexture>();
            texture->SetName("Output");
            // The output's uid goes into the upper 32 bits and the lower half stays zero: uid 100
            // becomes 0x6400000000. The widening cast comes first, since shifting a 32-bit value
            // by 32 would be undefined.
            texture->SetSubstanceTextureUID(uint64_t(output.uid) << 32);
            texture->SetOutputFormat(1);
            texture->ApplyLoadedState(0);
            material->GetTextureIDs().push_back(texture->GetInstanceID());
        }
        ProceduralMaterialData& data = material->GetData();
        data.m_PrototypeName.assign("proto");
        data.m_LoadingBehavior = behaviour;
        // Fixed bytes, 3, 14, 25 and so on up to 168, the same for every material made here.
        // Together with the fixed prototype name they let two materials of one graph pass as two
        // loads of the same asset, which the cache test depends on.
        for (int b = 0; b < 16; ++b)
            data.m_Hash[b] = uint8_t(b * 11 + 3);
        data.m_Flags = (readable ? uint32_t(kProceduralReadable) : 0u) | flags;
        for (const KitInput& in : graph.inputs)
        {
            SubstanceInput input;
            input.name.assign(in.name);
            input.internalIdentifier = in.uid;
            input.internalType = in.type;
            // The material keeps its scalars as floats, so an integer default is read from `i` and
            // converted by value: a size of 5 is stored as 5.0f, not as the bits of the integer 5.
            for (int c = 0; c < 4; ++c)
                input.value.scalar[c] = IsSubstanceIntegerInput(input.internalType) ? float(in.defaultValue.i[c]) : in.defaultValue.f[c];
            // The tint alters the diffuse only.
            if (in.uid == kittest::kTintInput)
                input.alteredTexturesUID.push_back(kittest::kDiffuseOutput);
            // An image input carries the instance ID of its texture instead of scalars. The
            // default of 0 means that no texture is assigned.
            if (in.type == kKitValueImage)
            {
                input.type = kSubstanceInputTypeTexture;
                input.value.texture = imageTexture;
            }
            data.m_Inputs.push_back(std::move(input));
        }
        // Comes last because it queues the material: the package ID, the output textures and the
        // inputs have to be complete by then.
        material->ApplyLoadedState(0);
        return material;
    }
    /// Uploads of generated (32 x 32) outputs so far.
    size_t GeneratedUploads() const
    {
        // Counts by width alone, which leaves the small placeholder uploads out. A 32-wide texture
        // that a test uploads itself would be counted too, so tests compare against a count taken
        // earlier or use no such texture.
        size_t count = 0;
        for (const RecordedUpload& upload : m_Fences.uploads)
            count += upload.width == int32_t(kSystemSide) ? 1 : 0;
        return count;
    }
    ProceduralTexture* Output(ProceduralMaterial& material, size_t index)
    {
        return static_cast<ProceduralTexture*>(ResolveInstanceID(material.GetTextureIDs()[index]));
    }

    /// One frame, then the batch it handed over run to its end.
    void Frame()
    {
        // Waiting for the processing thread after the update makes the frames countable: whatever
        // this update handed over is finished, but not yet taken, when the next one begins. A
        // result therefore shows one Frame after the work that made it.
        m_System->Update(false);
        ASSERT_TRUE(PollUntil([&] { return !m_System->IsProcessingThreadBusy(); }));
    }
    void FramesUntilIdle()
    {
        // The limit of 100 frames turns work that never ends into a failed expectation below
        // instead of a hang.
        for (int frame = 0; frame < 100 && m_System->IsBusy(); ++frame)
            Frame();
        EXPECT_FALSE(m_System->IsBusy());
    }

    void ExpectOutputsMatchGraph(ProceduralMaterial& material, const KitGraph& graph)
    {
        // The order matches the order of the graph's outputs, since Output(material, o) goes by
        // index. The pixels are read back from memory, so the material has to be made readable.
        const uint32_t nodes[3] = {kittest::kDiffuseNode, kittest::kNormalNode, kittest::kMaskNode};
        // An output without an alpha source of its own takes its alpha from its own red.
        const int sources[4] = {0, 1, 2, 0};
        kittest::ReferenceEvaluation reference(graph, kSystemSide, kSystemSide, kSystemSeed);
        for (size_t o = 0; o < 3; ++o)
        {
            std::vector<ColorRGBA32> pixels(kSystemSide * kSystemSide);
            ASSERT_TRUE(Output(material, o)->GetPixels32(pixels.data(), pixels.size())) << o;
            const std::vector<uint8_t> expected = reference.Bytes(nodes[o], sources);
            int worst = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max(worst, std::abs(int(reinterpret_cast<const uint8_t*>(pixels.data())[i]) - int(expected[i])));
            // One step out of 255 is tolerated for rounding; the largest difference over all bytes
            // decides, so a single wrong pixel is enough to fail.
            EXPECT_LE(worst, 1) << "output " << o;
        }
    }

    FenceRecordingDevice m_Fences;
    // Owned by the fixture and deleted in TearDown. UseCachingSystem swaps it for another
    // instance, so a test should not keep a copy of the pointer across that call.
    SubstanceSystem* m_System = nullptr;
    KitGraph m_Graph = kittest::MakeThreeOutputGraph(5, int32_t(kSystemSeed));
    int64_t m_SubstanceBefore = 0;
};

TEST_F(SubstanceSystemProcessingConcurrency, FortyOneMaterialsAreIntegratedFortyInTheFirstFrameAndTheLastInTheNextThenOneFence)
{
    SubstanceArchive* archive = MakeArchive(m_Graph);
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 41; ++i)
        materials.push_back(MakeMaterial(archive, m_Graph, true));
    EXPECT_TRUE(m_System->IsBusy());

    // Chosen by instance ID and not by position in the vector, because the ID decides who is
    // integrated last and the order of creation need not agree with it.
    ProceduralMaterial* highest = *std::max_element(materials.begin(), materials.end(),
        [](const ProceduralMaterial* a, const ProceduralMaterial* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    // The links, then the computations they queue.
    Frame();
    Frame();
    // The outputs are computed by now but no update has taken them over, so neither pending
    // outputs nor uploads show yet.
    ASSERT_EQ(m_System->GetPendingOutputs(), 0);
    EXPECT_EQ(GeneratedUploads(), 0u);

    // This update takes all the outputs but integrates 40 materials: 40 * 3 = 120 uploads, with
    // the 3 outputs of the last material left pending. No fence is inserted while outputs are
    // still waiting.
    Frame();
    int processing = 0;
    for (ProceduralMaterial* material : materials)
        processing += material->IsProcessing() ? 1 : 0;
    EXPECT_EQ(processing, 1);
    EXPECT_TRUE(highest->IsProcessing()) << "the highest instance ID waits for the next frame";
    EXPECT_EQ(m_System->GetPendingOutputs(), 3);
    EXPECT_EQ(GeneratedUploads(), 40u * 3);
    EXPECT_EQ(m_Fences.inserted, 0u);

    // The remaining 3 outputs bring the total to 123, and with nothing pending the single fence
    // covers both frames' uploads.
    Frame();
    EXPECT_FALSE(highest->IsProcessing());
    EXPECT_EQ(GeneratedUploads(), 41u * 3);
    EXPECT_EQ(m_Fences.inserted, 1u);
    FramesUntilIdle();
    ASSERT_EQ(m_Fences.waited, std::vector<uint32_t>{1});
    EXPECT_TRUE(m_Fences.waitedOnMainThread[0]) << "a direct device's fence is waited on by the main thread";
    for (ProceduralMaterial* material : {materials.front(), highest})
    {
        EXPECT_FALSE(material->IsBroken());
        EXPECT_EQ(Output(*material, 0)->GetUploadState(), kProceduralGeneratedUploaded);
        ExpectOutputsMatchGraph(*material, m_Graph);
    }
    EXPECT_EQ(m_System->GetPendingCommands(), 0);
}

namespace
{
// 32 x 32: an image input read in `format` straight to one output.
KitGraph ImageInputGraph(uint32_t format)
{
    KitGraph graph;
    graph.inputs.push_back(kittest::MakeInput(1, "$outputsize", kKitValueInt2, 5, 5));
    graph.inputs.push_back(kittest::MakeInput(2, "picture", kKitValueImage, 0));
    // The first parameter is a dummy that the next line binds to the picture by the input's uid.
    // The second is the pixel format, passed as a float and left unbound.
    KitNode node = kittest::MakeNode(10, kKitNodeImage, {}, {0.0f, float(format)});
    node.parameters[0].inputUid = 2;
    graph.nodes.push_back(node);
    graph.outputs.push_back(kittest::MakeOutput(100, kKitUsageDiffuse, 10));
    return graph;
}
}

TEST_F(SubstanceSystemProcessingConcurrency, AnImageInputIsCopiedFromItsTextureOnTheMainThreadTopRowFirstInTheFormatAsked)
{
    // Every texel differs in each channel, so a missing flip, a channel swap or a wrong grey
    // formula shows.
    Texture2D* picture = MakeTexture2D();
    ASSERT_TRUE(picture->Resize(int32_t(kSystemSide), int32_t(kSystemSide), kTexFormatRGBA32, false));
    // Texel 0 gets 0, 61, 122, 183 and texel 1 gets 7, 68, 129, 190. The remainder by 251 keeps
    // every value within a byte, and neighbouring rows differ by 32 * 7 = 224 before it is taken.
    std::vector<uint8_t> raw(kSystemSide * kSystemSide * 4);
    for (size_t t = 0; t < kSystemSide * kSystemSide; ++t)
        for (size_t c = 0; c < 4; ++c)
            raw[t * 4 + c] = uint8_t((t * 7 + c * 61) % 251);
    ASSERT_TRUE(picture->LoadRawTextureData(raw.data(), raw.size()));

    struct Case
    {
        uint32_t format;
        const char* what;
        bool packedNormals;
    };
    for (const Case& c : {Case{0, "RGBA", false}, Case{12, "grey", false}, Case{24, "RGB at 16 bits", false},
             Case{0, "a packed normal map", true}})
    {
        SCOPED_TRACE(c.what);
        // The cases share one picture, so its kind is set anew each time, and before MakeMaterial
        // queues the computation that reads it.
        picture->StoreLightmapFormat(c.packedNormals ? 3 : 0);
        const KitGraph graph = ImageInputGraph(c.format);
        LogCapture log;
        ProceduralMaterial* material = MakeMaterial(MakeArchive(graph), graph, true, 0, 1, picture->GetInstanceID());
        // Called on the main thread, where it does the main thread's share of the work itself, so
        // no Frame is needed.
        m_System->WaitForAll();
        ASSERT_FALSE(material->IsBroken());
        std::vector<ColorRGBA32> pixels(kSystemSide * kSystemSide);
        ASSERT_TRUE(Output(*material, 0)->GetPixels32(pixels.data(), pixels.size()));
        int worst = 0;
        // Output row 0 is compared with stored row 31, whose bytes begin at 31 * 32 * 4 = 3968.
        for (uint32_t y = 0; y < kSystemSide; ++y)
            for (uint32_t x = 0; x < kSystemSide; ++x)
            {
                // The texture's rows are stored bottom first; the kit's output top first.
                const uint8_t* source = &raw[(size_t(kSystemSide - 1 - y) * kSystemSide + x) * 4];
                int expected[3] = {source[0], source[1], source[2]};
                // The grey is the plain average of the three colours with the remainder dropped,
                // not a weighted one: 0, 61 and 122 give 61. All three channels of the output have
                // to show it.
                if (c.format == 12)
                    expected[0] = expected[1] = expected[2] = (source[0] + source[1] + source[2]) / 3;
                if (c.packedNormals)
                {
                    // x in alpha, y in green; z rebuilt so the normal has length 1.
                    const double nx = 2.0 * source[3] / 255.0 - 1.0, ny = 2.0 * source[1] / 255.0 - 1.0;
                    // For the bytes 0, 61, 122, 183 this gives x = 0.435 and y = -0.522, so the
                    // square is 0.538, its root 0.734 and the expected colour 183, 61, 187. The
                    // rebuilt z is scaled by 255 directly, unlike x and y, which are spread over
                    // -1 to 1. A negative square, from x and y already longer than 1, gives z = 0.
                    const double square = 1.0 - nx * nx - ny * ny;
                    expected[0] = source[3];
                    expected[2] = int(std::min(255.0, (square < 0.0 ? 0.0 : std::sqrt(square)) * 255.0));
                }
                const uint8_t* got = reinterpret_cast<const uint8_t*>(&pixels[size_t(y) * kSystemSide + x]);
                // Alpha is left out: this output has no alpha source and repeats its red there, so
                // it says nothing about the picture's own alpha.
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(int(got[k]) - expected[k]));
            }
        EXPECT_LE(worst, 1);
        EXPECT_FALSE(log.Contains("Texture input")) << "a readable texture logs nothing";
        EXPECT_FALSE(log.Contains("Material(Mat) Error Code"));
    }
}

TEST_F(SubstanceSystemProcessingConcurrency, AnImageInputWithoutReadablePixelsGivesTheMissingColourAndSaysWhy)
{
    Texture2D* stripped = MakeTexture2D();
    ASSERT_TRUE(stripped->Resize(int32_t(kSystemSide), int32_t(kSystemSide), kTexFormatRGBA32, false));
    // Leaves a live object whose ID still resolves but which has no pixels to copy. That is a
    // different case from the destroyed texture below, and the one of the two that is logged.
    stripped->ReleasePixelDataAndDeviceTextures();
    // Destroyed after its material took its ID and before the computation.
    Texture2D* destroyed = MakeTexture2D();
    ASSERT_TRUE(destroyed->Resize(int32_t(kSystemSide), int32_t(kSystemSide), kTexFormatRGBA32, false));
    // Kept as a number because the object is gone by the time the result is checked.
    const int32_t destroyedID = destroyed->GetInstanceID();

    struct Case
    {
        const char* what;
        int32_t texture;
        // The expected RGBA bytes of the output. Its alpha follows its red, which is why black
        // comes with alpha 0 and the missing colour with alpha 255.
        std::vector<uint8_t> pixel;
        const char* error;
    };
    const Case cases[] = {
        {"no texture: black", 0, {0, 0, 0, 0}, nullptr},
        {"a texture that no longer exists", destroyedID, {255, 0, 0, 255}, nullptr},
        {"a texture without pixels in memory", stripped->GetInstanceID(), {255, 0, 0, 255},
            "ProceduralMaterial(Mat): Unexpected error (Texture input is not in RAM), try a reimport"},
    };
    const KitGraph graph = ImageInputGraph(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        ProceduralMaterial* material = MakeMaterial(MakeArchive(graph), graph, true, 0, 1, c.texture);
        // MakeMaterial has queued the work but no update has run, so the ID goes stale between the
        // request and the copy. Forget comes first so that the fixture does not destroy the
        // texture a second time.
        if (c.texture == destroyedID)
        {
            Forget(destroyed);
            DestroyObjectInstance(destroyed);
        }
        m_System->WaitForAll();
        std::vector<ColorRGBA32> pixels(kSystemSide * kSystemSide);
        ASSERT_TRUE(Output(*material, 0)->GetPixels32(pixels.data(), pixels.size()));
        // The whole output has one colour here, so the first and the last pixel stand for the
        // rest.
        for (size_t i : {size_t(0), pixels.size() - 1})
        {
            const uint8_t* got = reinterpret_cast<const uint8_t*>(&pixels[i]);
            EXPECT_EQ(std::vector<uint8_t>(got, got + 4), c.pixel);
        }
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error));
        }
        else
        {
            EXPECT_FALSE(log.Contains("ProceduralMaterial(Mat)"));
        }
    }
}

TEST_F(SubstanceSystemProcessingConcurrency, AMaterialRecordsTheLoadCountItWasMadeUnder)
{
    // The preload thread counts the loads it starts (through the preload step's services); a
    // material made afterwards, on any thread, records the count.
    const ProceduralMaterialServices* services = GetProceduralMaterialServices();
    ASSERT_NE(services, nullptr);
    // These materials never get ApplyLoadedState, so they queue nothing and the load counter is
    // the one thing under test.
    auto make = [&] {
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(CreateObjectOfType(ProceduralMaterial::GetClassTypeRecord()));
        m_Objects.push_back(material);
        return material;
    };
    const uint32_t loads = m_System->GetLoadCount();
    ProceduralMaterial* before = make();
    ProceduralMaterial* during = nullptr;
    std::thread preload([&] {
        services->m_CountLoad();
        services->m_CountLoad();
        during = make();
    });
    // The lambda writes `during` and appends to m_Objects without a lock. That holds because the
    // main thread does nothing but wait here, and the join makes both writes visible to the checks
    // below.
    preload.join();
    EXPECT_EQ(m_System->GetLoadCount(), loads + 2);
    EXPECT_EQ(before->GetLoadCounter(), loads);
    EXPECT_EQ(during->GetLoadCounter(), loads + 2);
}

TEST_F(SubstanceSystemProcessingConcurrency, AnswersBeyondOneFramesShareWaitForTheNextFrameAndNoneIsLost)
{
    SubstanceArchive* archive = MakeArchive(m_Graph);
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 100; ++i)
        materials.push_back(MakeMaterial(archive, m_Graph, true));
    Frame();
    Frame();
    // 100 applies and 300 outputs came back; one frame takes 256 of them.
    Frame();
    // 400 - 256 leaves 144 answers for later frames. This limit counts answers taken from the
    // processing thread and is separate from the limit of 40 materials integrated per frame.
    EXPECT_EQ(m_System->GetPendingCommands(), 400 - int32_t(kSubstanceAnswersPerUpdate));
    FramesUntilIdle();
    EXPECT_EQ(GeneratedUploads(), 300u);
    for (ProceduralMaterial* material : materials)
        EXPECT_FALSE(material->IsProcessing());
}

TEST_F(SubstanceSystemProcessingConcurrency, AThreadedDevicesFenceIsWaitedOnTheProcessingThread)
{
    // A second object makes the executing device differ from the recording one, which is how the
    // system sees a threaded device. Fences still go through m_Fences, so the waits are recorded
    // there.
    FenceRecordingDevice executing;
    SetExecutingGfxDevice(&executing);
    MakeMaterial(MakeArchive(m_Graph), m_Graph, false);
    FramesUntilIdle();
    ASSERT_EQ(m_Fences.waited.size(), 1u);
    EXPECT_FALSE(m_Fences.waitedOnMainThread[0]);
    SetExecutingGfxDevice(&m_Fences);
}

TEST_F(SubstanceSystemProcessingConcurrency, RequestsBeforeTheHandOverMergeAndAnUnchangedRebuildComputesNothing)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(m_Graph), m_Graph, false);
    FramesUntilIdle();
    EXPECT_FALSE(material->IsProcessing());
    const size_t uploads = GeneratedUploads();

    const float tints[2][4] = {{0.2f, 0.4f, 0.6f, 1.0f}, {0.7f, 0.1f, 0.3f, 1.0f}};
    for (const auto& tint : tints)
    {
        // No update runs between the two rounds, so the first request is still queued when the
        // second arrives. The computation sees the later tint, 0.7, and the earlier one is never
        // computed.
        material->SetProceduralVector("tint", tint, "SetProceduralVector");
        material->RebuildTextures();
    }
    EXPECT_EQ(material->GetPendingRebuilds(), 1) << "the second request refreshed the queued one";
    FramesUntilIdle();
    // The tint input lists only the diffuse in alteredTexturesUID, so of the three outputs just
    // that one is computed and uploaded.
    EXPECT_EQ(GeneratedUploads(), uploads + 1) << "one computation, of the diffuse the tint alters";
    float stored[4];
    material->GetProceduralVector("tint", stored);
    EXPECT_EQ(stored[0], 0.7f);

    // Nothing changed: the request ends skipped, nothing uploaded.
    material->RebuildTextures();
    FramesUntilIdle();
    EXPECT_EQ(GeneratedUploads(), uploads + 1);
    EXPECT_EQ(material->GetPendingRebuilds(), 0);
}

TEST_F(SubstanceSystemProcessingConcurrency, StopRebuildsSkipsTheComputationsQueuedBeforeItOnly)
{
    ProceduralMaterial* first = MakeMaterial(MakeArchive(m_Graph), m_Graph, true);
    // Both materials are readable on purpose: a rebuild without changes uploads all three outputs
    // again for these, while for an unreadable one it is skipped. With unreadable materials the
    // upload count could not tell a cleared request from an unchanged one.
    ProceduralMaterial* second = MakeMaterial(MakeArchive(m_Graph), m_Graph, true);
    FramesUntilIdle();
    const size_t uploads = GeneratedUploads();

    first->RebuildTextures();
    // Takes its place in the order of the requests: what was queued before it is skipped, what
    // comes after runs. A skipped request still ends, so the first material's pending count
    // returns to 0 as well.
    m_System->ClearProcessingQueue();
    second->RebuildTextures();
    FramesUntilIdle();
    EXPECT_EQ(GeneratedUploads(), uploads + 3) << "the readable second material's three outputs only";
    EXPECT_EQ(first->GetPendingRebuilds(), 0);
    EXPECT_EQ(second->GetPendingRebuilds(), 0);
}

TEST_F(SubstanceSystemProcessingConcurrency, APackageTheKitRefusesBreaksItsMaterialWhoseTexturesKeepThePlaceholder)
{
    SubstanceArchive* archive = MakeArchive(m_Graph);
    // Spoils the first four bytes before the material exists, since making it queues the link that
    // reads the package.
    std::memcpy(archive->GetPackageData()->m_PackageData.data(), "ZPK1", 4);
    LogCapture log;
    ProceduralMaterial* material = MakeMaterial(archive, m_Graph, true);
    FramesUntilIdle();
    EXPECT_TRUE(material->IsBroken());
    EXPECT_FALSE(material->IsProcessing());
    EXPECT_TRUE(log.Contains("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"));
    // The link fails before anything is computed, so the counting start was never reached.
    EXPECT_EQ(g_SystemKitStarts.load(), 0);
    for (size_t o = 0; o < 3; ++o)
        EXPECT_EQ(Output(*material, o)->GetUploadState(), kProceduralPlaceholderUploaded) << o;
    ASSERT_FALSE(m_Fences.uploads.empty());
    // Opaque red in the placeholder's device byte order (alpha first).
    EXPECT_EQ(m_Fences.uploads.back().bytes, (std::vector<uint8_t>{255, 255, 0, 0}));
    // Nothing is queued for a broken material, so a script's immediate rebuild returns at once.
    material->RebuildTexturesImmediately();
    EXPECT_FALSE(material->IsProcessing());
}

TEST_F(SubstanceSystemProcessingConcurrency, ErrorsOfTheProcessingThreadAreLoggedWithTheMaterialsName)
{
    // Replaced before the material is made. The package itself is intact, so the link succeeds and
    // the error arises in the computation on the processing thread.
    m_System->GetBudget().m_Start = &SystemFailingStart;
    LogCapture log;
    MakeMaterial(MakeArchive(m_Graph), m_Graph, true);
    FramesUntilIdle();
    EXPECT_TRUE(log.Contains("Failed to start substance computation Material(Mat) Error Code (3)"));
}

TEST_F(SubstanceSystemProcessingConcurrency, OutputsOfAMaterialDestroyedBeforeTheirFrameAreFreedAndStillEndInAFence)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(m_Graph), m_Graph, true);
    Frame();
    // After this second frame the outputs are computed but not yet taken by an update, which is
    // the moment the test needs. Destroying the material one frame later would find them already
    // integrated.
    Frame();
    // The outputs are back on the main thread's side once the next frame takes them.
    Forget(material);
    DestroyObjectInstance(material);
    FramesUntilIdle();
    // Nothing is left waiting for a material that no longer exists. That the outputs were also
    // freed is shown by the live byte comparison in TearDown.
    EXPECT_EQ(m_System->GetPendingOutputs(), 0);
    EXPECT_EQ(m_Fences.inserted, 1u);
}

TEST_F(SubstanceSystemProcessingConcurrency, AFrozenAnimatedMaterialLeavesTheAnimationAndTheRebuildsAlone)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(m_Graph), m_Graph, false, kProceduralAnimated);
    EXPECT_EQ(m_System->GetAnimatedCount(), 1u);
    FramesUntilIdle();
    material->FreezeAndReleaseSourceData();
    // Freezing takes the material out of the animated set at once, without waiting for an update.
    EXPECT_EQ(m_System->GetAnimatedCount(), 0u);
    SetWorldPlaying(true);
    FramesUntilIdle();
    SetWorldPlaying(false);
    EXPECT_EQ(material->GetPendingRebuilds(), 0);
}

TEST_F(SubstanceSystemProcessingConcurrency, AMaterialStoredFrozenLoadsWithoutQueueingOrRaising)
{
    ProceduralMaterial* material = MakeMaterial(MakeArchive(m_Graph), m_Graph, true, kProceduralFrozen);
    // Checked without running a frame, so a request queued by loading would still be visible here.
    EXPECT_FALSE(material->IsProcessing());
    EXPECT_FALSE(m_System->IsBusy());
}

class SubstanceSystemCacheConcurrency : public SubstanceSystemProcessingConcurrency
{
protected:
    void SetUp() override
    {
        SubstanceSystemProcessingConcurrency::SetUp();
        CreateFileSystem();
        // mkdtemp replaces the six X in place, so the path has to sit in a writable array, and
        // m_Root names the new folder from then on.
        std::strcpy(m_Root, "/tmp/substance-system-XXXXXX");
        ASSERT_NE(mkdtemp(m_Root), nullptr);
        m_Cache.SetPath(core::string(m_Root));
        m_Cache.StartReadingIndex(false);
    }
    void TearDown() override
    {
        // The base's TearDown goes first because it deletes the system that may still use the
        // cache; the folder and the file system have to outlast it.
        SubstanceSystemProcessingConcurrency::TearDown();
        RemoveFolderTreeNow(m_Root);
        DestroyFileSystem();
    }
    /// A fresh system over the scratch cache in place of the fixture's.
    void UseCachingSystem()
    {
        // Called before a test makes its materials. The live byte baseline of SetUp stays valid,
        // since it was taken before the first system was made, but the counting start has to be
        // set again on the new budget.
        m_System->WaitForAll();
        delete m_System;
        m_System = new SubstanceSystem(&m_OutputCache);
        m_System->GetBudget().m_Start = &SystemCountedStart;
        m_System->Install();
    }
    std::vector<std::string> CacheFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Root))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order. Sorted by character, the digits of the output
        // files come before the underscore of "__info", so the index is last.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string FindCacheFile(const std::string& name) const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Root))
            if (entry.is_regular_file() && entry.path().filename() == name)
                return entry.path().string();
        return std::string();
    }
    std::vector<uint8_t> ReadCacheFile(const std::string& name) const
    {
        // A name that is not found gives an empty path; the stream then fails to open and the
        // result is an empty vector, which the caller's size check catches.
        std::ifstream file(FindCacheFile(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    char m_Root[64] = {};
    Cache m_Cache;
    // Built from m_Cache, so it has to be declared after it: members are constructed in this order
    // and destroyed in reverse.
    SubstanceOutputCache m_OutputCache{m_Cache, &SystemCacheAllocate, &SystemCacheFree};
};

TEST_F(SubstanceSystemCacheConcurrency, ACachingMaterialWritesItsOutputsAndALaterLoadReadsThemWithoutTheKit)
{
    UseCachingSystem();
    SubstanceArchive* archive = MakeArchive(m_Graph);
    ProceduralMaterial* first = MakeMaterial(archive, m_Graph, true, 0, 4);
    FramesUntilIdle();
    const std::vector<std::string> files = CacheFiles();
    ASSERT_EQ(files.size(), 4u) << "three outputs and the index";
    EXPECT_EQ(files.back(), "__info");
    for (size_t f = 0; f < 3; ++f)
    {
        EXPECT_EQ(files[f], std::to_string(m_Graph.outputs[f].uid) + ".cache");
        const std::vector<uint8_t> bytes = ReadCacheFile(files[f]);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0x01, 0x0D, 0x00, 0xF0}));
    }
    std::vector<ColorRGBA32> computed(kSystemSide * kSystemSide);
    ASSERT_TRUE(Output(*first, 0)->GetPixels32(computed.data(), computed.size()));

    // A second load of the same material: another object, linked again, read from the files.
    const int starts = g_SystemKitStarts.load();
    // The same archive, data and behaviour as the first material, which is what lets it find the
    // first one's files although it is a different object.
    ProceduralMaterial* second = MakeMaterial(archive, m_Graph, true, 0, 4);
    FramesUntilIdle();
    EXPECT_EQ(g_SystemKitStarts.load(), starts + 1) << "only the shared holder's idle budget ran the kit";
    std::vector<ColorRGBA32> read(kSystemSide * kSystemSide);
    ASSERT_TRUE(Output(*second, 0)->GetPixels32(read.data(), read.size()));
    // Compared byte for byte, without the tolerance of 1 used against the reference, because
    // stored pixels have to come back unchanged.
    EXPECT_EQ(0, std::memcmp(read.data(), computed.data(), read.size() * sizeof(ColorRGBA32)));
    ExpectOutputsMatchGraph(*second, m_Graph);

    // A damaged file is recomputed, and the same pixels come back.
    const std::string damaged = FindCacheFile(files[0]);
    {
        // Truncates the file to the seven bytes of the word. The inner block closes the stream, so
        // the damage is on disk before the third material is made.
        std::ofstream file(damaged, std::ios::binary | std::ios::trunc);
        file << "damaged";
    }
    const size_t uploads = GeneratedUploads();
    ProceduralMaterial* third = MakeMaterial(archive, m_Graph, true, 0, 4);
    FramesUntilIdle();
    // A load served from files alone costs one start, as the second material showed, so the third
    // would end at starts + 2. Anything beyond that is a real computation.
    EXPECT_GT(g_SystemKitStarts.load(), starts + 2) << "the damaged output was computed";
    // All three outputs are uploaded whichever way they were obtained, two from their files and
    // one computed.
    EXPECT_EQ(GeneratedUploads(), uploads + 3);
    ExpectOutputsMatchGraph(*third, m_Graph);
}

// ---- with more threads than the processing one ----

class SubstanceSystemConcurrency : public SubstanceSystemProcessingConcurrency
{
};

TEST_F(SubstanceSystemConcurrency, WaitForAllOnAnotherThreadReturnsOnlyAfterTheMainThreadDrainedTheWork)
{
    MakeMaterial(MakeArchive(m_Graph), m_Graph, true);
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        m_System->WaitForAll();
        returned = true;
    });
    // Gives the other thread time to enter the wait. No update runs meanwhile, so the queued
    // material cannot be finished and an early return would be an error.
    Thread::Sleep(0.02);
    const bool early = returned.load();
    EXPECT_FALSE(early) << "nothing ran the main thread's steps yet";
    // Runs until the waiter reports its return, not until the system is idle, so the main thread
    // goes on serving it for as long as it may need.
    for (int frame = 0; frame < 1000 && !returned.load(); ++frame)
    {
        m_System->Update(false);
        Thread::Sleep(0.001);
    }
    waiter.join();
    EXPECT_FALSE(m_System->IsBusy());
}

TEST_F(SubstanceSystemConcurrency, ASeededStressOfChangesClonesFreezesAndReleasesEndsWithEveryCounterAtZero)
{
    SubstanceArchive* archive = MakeArchive(m_Graph);
    std::vector<ProceduralMaterial*> live;
    for (int i = 0; i < 20; ++i)
        live.push_back(MakeMaterial(archive, m_Graph, (i & 1) != 0));
    // The fixed seed gives the same sequence of draws on each run, while the timing between the
    // threads still varies.
    std::mt19937 random(216);
    // Counts all materials ever made, the first 20 and the clones included, and is not lowered
    // when one is destroyed. It stops growth at 200.
    int made = 20;
    for (int step = 0; step < 400; ++step)
    {
        // Guards the remainder below against a division by zero. New materials are made inside
        // this branch, so once the list is empty the remaining steps only update.
        if (!live.empty())
        {
            ProceduralMaterial* material = live[random() % live.size()];
            switch (random() % 6)
            {
                case 0:
                case 1:
                {
                    const float tint[4] = {float(random() % 256) / 255.0f, 0.5f, 0.25f, 1.0f};
                    // A frozen material has released its source data, so changes and clones are
                    // asked only of the others.
                    if (!material->IsFrozen())
                    {
                        material->SetProceduralVector("tint", tint, "SetProceduralVector");
                        material->RebuildTextures();
                    }
                    break;
                }
                case 2:
                    if (made < 200 && !material->IsFrozen())
                        if (ProceduralMaterial* copy = material->Clone())
                        {
                            // The test lists the clone itself for clean-up, as MakeMaterial does
                            // for the ones it makes. The clone's own textures are collected after
                            // the loop.
                            m_Objects.push_back(copy);
                            copy->RebuildTextures();
                            live.push_back(copy);
                            ++made;
                        }
                    break;
                case 3:
                    material->FreezeAndReleaseSourceData();
                    break;
                case 4:
                {
                    // Leaves the list before it is destroyed, so no later step can draw a dangling
                    // pointer. The search always finds it, since it was drawn from this list and
                    // stands there once.
                    live.erase(std::find(live.begin(), live.end(), material));
                    Forget(material);
                    DestroyObjectInstance(material);
                    break;
                }
                default:
                    if (made < 200)
                    {
                        live.push_back(MakeMaterial(archive, m_Graph, (random() & 1) != 0));
                        ++made;
                    }
                    break;
            }
        }
        m_System->Update(false);
        // A pause in about one step of four lets the updates meet the processing thread at
        // different stages of its work.
        if (random() % 4 == 0)
            Thread::Sleep(0.0005);
    }
    m_System->WaitForAll();
    // The clones' own textures are destroyed with the rest.
    dynamic_array<Object*> textures(kMemTempAlloc);
    // Clone makes textures that no helper listed, including those of clones already destroyed. The
    // ones missing from m_Objects are added, and the search keeps a texture from being listed
    // twice.
    FindObjectsOfType(ProceduralTexture::GetClassTypeRecord(), textures);
    for (Object* texture : textures)
        if (std::find(m_Objects.begin(), m_Objects.end(), texture) == m_Objects.end())
            m_Objects.push_back(texture);
    EXPECT_FALSE(m_System->IsBusy());
    // The three counters cover separate stages, answers not taken, outputs not integrated and
    // fences not waited on, so each has to be zero in its own right.
    EXPECT_EQ(m_System->GetPendingCommands(), 0);
    EXPECT_EQ(m_System->GetPendingOutputs(), 0);
    EXPECT_EQ(m_System->GetPendingFences(), 0);
    for (ProceduralMaterial* material : live)
        if (!material->IsFrozen())
        {
            EXPECT_EQ(material->GetPendingRebuilds(), 0);
        }
}
} // namespace

namespace
{
// The system the runtime's start-up made, reached through what the player calls.
TEST(SubstanceSystemInstaller, ThePlayerLoopAndThePreloadStepReachTheStartedSystem)
{
    // There is no fixture here: this system is neither made nor deleted by the test. The pointers
    // reached through it are checked with ASSERT because the steps below call them.
    SubstanceSystem* system = GetSubstanceSystem();
    ASSERT_NE(system, nullptr) << "start-up made no processing system";
    ASSERT_NE(GetSubstanceUpdateHook(), nullptr);
    const ProceduralMaterialServices* services = GetProceduralMaterialServices();
    ASSERT_NE(services, nullptr);
    ASSERT_NE(services->m_IsBusy, nullptr);
    ASSERT_NE(services->m_Update, nullptr);
    ASSERT_NE(services->m_CountLoad, nullptr);
    EXPECT_EQ(GetSubstanceMaterialQueue(), system);

    // Compared relative to the count found, since this system may have counted loads before the
    // test.
    const uint32_t loads = system->GetLoadCount();
    services->m_CountLoad();
    EXPECT_EQ(system->GetLoadCount(), loads + 1);

    // A pending command keeps the preload step waiting until an update takes it.
    system->ClearProcessingQueue();
    // Clearing the queue is itself a command, so the system counts as busy although no material
    // was made.
    EXPECT_TRUE(services->m_IsBusy());
    for (int frame = 0; frame < 1000 && services->m_IsBusy(); ++frame)
    {
        // The first pair of brackets fetches the hook and the second calls it, so the updates take
        // the player loop's own path. The pause leaves the processing thread time to answer.
        GetSubstanceUpdateHook()();
        Thread::Sleep(0.001);
    }
    EXPECT_FALSE(services->m_IsBusy());
}
} // namespace
